#include "sequences/Sender.h"

#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>

#include "platform/DeferredFont.h"
#include "shell/Screenbiblio.h"

namespace {

// The window's design width, which the menu items must fit.
constexpr int kDesignWidth = 234;

} // namespace

TSenderForm::TSenderForm(QWidget* parent)
    : SecondaryForm(parent, "SenderForm", QString::fromUtf8(korvel::FileSender::kCaption),
                    QSize(kDesignWidth, 214), TitleButtons::MinMax,
                    BoundFields{&ConfigType::SenderTop, &ConfigType::SenderLeft, &ConfigType::SenderWidth,
                                &ConfigType::SenderHeight, &ConfigType::SenderShowing})
{
    setMinimumSize(188, 240);
    m_list = new QListWidget(client());
    m_list->setObjectName(QStringLiteral("List"));
    m_list->setGeometry(7, 2, 217, 207);
    m_list->setSortingEnabled(false);
    m_list->setUniformItemSizes(true);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(13);
    korvel::SetFontAtFirstShow(m_list, font);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TSenderForm::ListDblClick);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { Logic().Describe(row); });
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("Info"));
    statusBar()->addWidget(m_info, 1);

    using korvel::MenuItem;
    MenuItem(menuBar(), this, "Koniec1", "&Zamknij", &TSenderForm::Koniec1Click);
    MenuItem(menuBar(), this, "Wczytaj1", "&Wczytaj", &TSenderForm::Wczytaj1Click);
    MenuItem(menuBar(), this, "Refresh", "&Odśwież", &TSenderForm::RefreshClick);
    MenuItem(menuBar(), this, "Kasuj1", "&Kasuj plik", &TSenderForm::Kasuj1Click);
}

void TSenderForm::fitMenuBar()
{
    // The four items do not fit the narrow design width in the desktop's menu
    // font, and the last one would hide behind the extension button: the menu
    // font gets smaller until all of them are in sight.
    // Measuring loads the menu font, which the program's start does not
    // need: it is done once, at the first show, against the design width.
    if (m_menuFitted)
        return;
    m_menuFitted = true;
    QMenuBar* bar = menuBar();
    QFont font = bar->font();
    constexpr qreal kSmallestMenuPoints = 6.5;
    while (bar->sizeHint().width() > kDesignWidth && font.pointSizeF() > kSmallestMenuPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        bar->setFont(font);
    }
}

korvel::FileSender& TSenderForm::Logic()
{
    m_logic.Attach(Printer(), Dialogs());
    return m_logic;
}

void TSenderForm::syncList()
{
    const QListWidgetItem* current = m_list->currentItem();
    const QString selected = current ? current->text() : QString();
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const std::string& name : m_logic.Entries()) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_list);
        item->setSizeHint(QSize(item->sizeHint().width(), 16));
    }
    if (!selected.isEmpty()) {
        const QList<QListWidgetItem*> same = m_list->findItems(selected, Qt::MatchExactly);
        if (!same.isEmpty())
            m_list->setCurrentItem(same.front());
    }
}

void TSenderForm::FormShow()
{
    fitMenuBar();
    m_list->clear();
    m_shown = true;
    Logic().FormShow();
    syncList();
    korvel::ApplyFont(m_list, korvel::WindowFont());
}

void TSenderForm::FormResize()
{
    if (!m_list)
        return;
    korvel::StretchToMargin(m_list, this);
    // Only once shown: before that the bounds in the settings are still to be restored.
    if (m_shown && isVisible())
        StoreBounds();
}

void TSenderForm::Koniec1Click()
{
    Config().SenderShowing = false;
    close();
}

void TSenderForm::Wczytaj1Click()
{
    Logic().Wczytaj1Click();
    syncList();
}

void TSenderForm::RefreshClick()
{
    Logic().RefreshClick();
    syncList();
}

void TSenderForm::Kasuj1Click()
{
    Logic().Kasuj1Click(m_list->currentRow());
    syncList();
}

void TSenderForm::ListDblClick()
{
    // The row is looked up in the logic's entries, which the list mirrors.
    if (Logic().Busy())
        return;
    Logic().ListDblClick(m_list->currentRow());
    syncList();
}
