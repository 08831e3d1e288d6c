#include "about/Licencja.h"

#include <QLabel>

TLicencjaForm::TLicencjaForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("LicencjaForm"));
    setWindowTitle(QStringLiteral("Informacje o programie i warunkach licencji."));
    resize(569, 490);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("Nazwa"));
    m_name->move(16, 16);
}
