#include "logs/Listing.h"

#include <QFont>
#include <QPlainTextEdit>

#include "app/Screenbiblio.h"

TListingForm::TListingForm(QWidget* parent)
    : SecondaryForm(parent, "ListingForm", QStringLiteral("Monitor"), QSize(600, 300), TitleButtons::MinMax,
                    BoundFields{&ConfigType::ListTop, &ConfigType::ListLeft, &ConfigType::ListWidth,
                                &ConfigType::ListHeight, &ConfigType::ListShowing})
{
    m_screen = new QPlainTextEdit(client());
    m_screen->setObjectName(QStringLiteral("EEkran"));
    m_screen->setReadOnly(true);
    m_screen->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_screen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    mono.setPixelSize(13);
    m_screen->setFont(mono);
    m_screen->setGeometry(0, 0, 600 - korvel::LayoutMargin(), 300 - korvel::LayoutMargin());
}
