#include "ports/Serialportform.h"

TSerialPortsForm::TSerialPortsForm(QWidget* parent)
    : SecondaryForm(parent, "SerialPortsForm", QStringLiteral("Informacje o portach szeregowych"),
                    QSize(635, 321), TitleButtons::WithClose)
{
}
