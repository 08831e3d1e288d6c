#include "sequences/Edytor.h"

TEdytorForm::TEdytorForm(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("EdytorForm"));
    setWindowTitle(QStringLiteral("Edycja sekwencji binarnych do drukarki."));
    resize(346, 281);
}
