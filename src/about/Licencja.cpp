#include "about/Licencja.h"

#include <QLabel>

TLicencjaForm::TLicencjaForm(QWidget* parent)
    : SecondaryForm(parent, "LicencjaForm", QStringLiteral("Informacje o programie i warunkach licencji."),
                    QSize(569, 490), TitleButtons::WithClose)
{
    m_name = new QLabel(client());
    m_name->setObjectName(QStringLiteral("Nazwa"));
    m_name->move(16, 16);
}
