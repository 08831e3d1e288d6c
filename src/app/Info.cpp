#include "app/Info.h"

#include <QHideEvent>
#include <QLabel>
#include <QTimer>

#include "shell/Screenbiblio.h"

namespace {

constexpr int kClientWidth = 450;
constexpr int kClientHeight = 117;
constexpr int kFirstLabelLeft = 8;
constexpr int kFirstLabelTop = 8;
constexpr int kLineGap = 5;
constexpr int kTimerIntervalMs = 10000;
// Seconds; with ticks of 10 s the window closes on the third tick.
constexpr int kCountdownStart = 20;

} // namespace

// No title-bar buttons (it goes away by its countdown only) and no bounds in
// the settings.
TInfoForm::TInfoForm(QWidget* parent)
    : SecondaryForm(parent, "InfoForm", QStringLiteral("v"), QSize(kClientWidth, kClientHeight),
                    TitleButtons::None)
{
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(client());
        m_labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    }
    m_labels[0]->move(kFirstLabelLeft, kFirstLabelTop);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(kTimerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TInfoForm::Timer1Timer);
    // The labels get their font and places from ClearInfoLines, which every
    // interpretation calls before it fills them (the start-up loads no font for them).
}

void TInfoForm::ClearInfoLines()
{
    // Label1 first, so its height already follows the new font when the
    // others are stacked below it.
    const int width = kClientWidth - kFirstLabelLeft - korvel::LayoutMargin();
    for (int i = 0; i < 4; ++i) {
        QLabel* label = m_labels[i];
        korvel::ApplyFont(label, korvel::InfoFont());
        const int height = label->fontMetrics().height();
        const QLabel* first = m_labels[0];
        label->setGeometry(first->x(), first->y() + i * (first->height() + kLineGap), width, height);
        label->clear();
    }
}

void TInfoForm::RestartCountdown()
{
    m_countdown = kCountdownStart;
    m_timer->start();
}

void TInfoForm::SetLine(int n, const QString& text)
{
    if (n < 1 || n > 4)
        return;
    QLabel* label = m_labels[n - 1];
    label->setText(text);
    // Long lines widen their label rather than being cut.
    const int needed = label->sizeHint().width();
    if (needed > label->width())
        label->resize(needed, label->height());
}

QString TInfoForm::Line(int n) const
{
    if (n < 1 || n > 4)
        return {};
    return m_labels[n - 1]->text();
}

void TInfoForm::Timer1Timer()
{
    m_countdown -= m_timer->interval() / 1000;
    if (m_countdown < 0)
        close();
}

void TInfoForm::FormShow()
{
    move(0, 0);
    RestartCountdown();
}

void TInfoForm::hideEvent(QHideEvent* event)
{
    // A hidden window has nothing to count down; showing it starts afresh.
    if (!event->spontaneous())
        m_timer->stop();
    SecondaryForm::hideEvent(event);
}
