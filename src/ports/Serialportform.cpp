#include "ports/Serialportform.h"

TSerialPortsForm::TSerialPortsForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SerialPortsForm"));
    setWindowTitle(QStringLiteral("Informacje o portach szeregowych"));
    resize(635, 321);
}
