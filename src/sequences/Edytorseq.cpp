#include "sequences/Edytorseq.h"

TEdytorSeqForm::TEdytorSeqForm(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("EdytorSeqForm"));
    setWindowTitle(QStringLiteral("Edycja sekwencji do drukarki."));
    resize(346, 227);
}
