#include "logs/Listing.h"

#include <QFont>
#include <QPlainTextEdit>

#include "app/Screenbiblio.h"

TListingForm::TListingForm(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("ListingForm"));
    setWindowTitle(QStringLiteral("Monitor"));
    resize(600, 300);
    m_screen = new QPlainTextEdit(this);
    m_screen->setObjectName(QStringLiteral("EEkran"));
    m_screen->setReadOnly(true);
    m_screen->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_screen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    mono.setPixelSize(13);
    m_screen->setFont(mono);
    m_screen->setGeometry(0, 0, 600 - korvel::LayoutMargin(), 300 - korvel::LayoutMargin());
}
