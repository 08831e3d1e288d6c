#include "sequences/Sender.h"

TSenderForm::TSenderForm(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("SenderForm"));
    setWindowTitle(QStringLiteral("Wysyłanie plików binarnych."));
    resize(234, 214);
    setMinimumSize(188, 240);
}
