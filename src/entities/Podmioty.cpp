/*
 * Shows the entity file names held by an EntityListModel and turns menu clicks and double clicks
 * into calls on it. The row in m_list doubles as the index into the model's items, so the two must
 * keep the same order and length: showItems copies them in order and a delete removes the row from
 * both. Actions that need a dialog or the target form do nothing until those are set.
 */
#include "entities/Podmioty.h"

#include <QAction>
#include <QFont>
#include <QListWidget>
#include <QMenuBar>

#include "platform/DeferredFont.h"
#include "shell/Screenbiblio.h"

namespace {

constexpr int kClientWidth = 268;
constexpr int kClientHeight = 218;
constexpr int kListLeft = 3;
constexpr int kListTop = 3;
// The design margins are 3 at the left and top, 268 - 3 - 258 = 7 at the right and 218 - 3 - 207 =
// 8 at the bottom.
constexpr int kListWidth = 258;
constexpr int kListHeight = 207;
constexpr int kFontPixels = 13;

} // namespace

TPodmiotyForm::TPodmiotyForm(QWidget* parent)
    : SecondaryForm(parent, "PodmiotyForm", QStringLiteral("Lista podmiotów"),
                    QSize(kClientWidth, kClientHeight), TitleButtons::MinMax,
                    BoundFields{&ConfigType::PodTop, &ConfigType::PodLeft, &ConfigType::PodWidth,
                                &ConfigType::PodHeight, &ConfigType::PodShowing})
{
    // The menu is filled before the final resize, which adds the height the menu asks for to the
    // client height.
    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [&](const char* name, const QString& caption, void (TPodmiotyForm::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    item("Zamknij1", QStringLiteral("&Zamknij"), &TPodmiotyForm::Zamknij1Click);
    item("Wczytaj1", QStringLiteral("&Wczytaj"), &TPodmiotyForm::Wczytaj1Click);
    item("Refresh", QStringLiteral("&Odświerz"), &TPodmiotyForm::RefreshClick);
    item("Clear", QStringLiteral("&Kasuj plik"), &TPodmiotyForm::ClearClick);

    m_list = new QListWidget(client());
    m_list->setObjectName(QStringLiteral("List"));
    m_list->setGeometry(kListLeft, kListTop, kListWidth, kListHeight);
    // Sorting would reorder the rows without the model, and a load or delete would then hit
    // another file.
    m_list->setSortingEnabled(false);
    m_list->setUniformItemSizes(true);
    QFont mono(QStringLiteral("Courier New"));
    mono.setPixelSize(kFontPixels);
    korvel::SetFontAtFirstShow(m_list, mono);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TPodmiotyForm::ListDblClick);

    // The design size is that of the client area, below the menu.
    resize(kClientWidth, kClientHeight + menu->sizeHint().height());
}

void TPodmiotyForm::FormShow()
{
    // Emptied first because the refresh below may stop to ask for a file, and the previous listing
    // should not show meanwhile.
    m_list->clear();
    m_model.Clear();
    korvel::ApplyFont(m_list, korvel::WindowFont());
    RefreshClick();
}

void TPodmiotyForm::FormResize()
{
    korvel::StretchToMargin(m_list, this);
}

void TPodmiotyForm::showItems()
{
    m_list->clear();
    for (const std::string& name : m_model.Items())
        m_list->addItem(QString::fromStdString(name));
}

void TPodmiotyForm::RefreshClick()
{
    m_list->clear();
    // Without dialogs the model could not ask for a folder, so it is emptied along with the list
    // and no stale items remain behind an empty view.
    if (Dialogs() == nullptr) {
        m_model.Clear();
        return;
    }
    m_model.Refresh(*Dialogs());
    showItems();
}

void TPodmiotyForm::ListDblClick()
{
    // currentRow() is -1 when nothing is current.
    const int row = m_list->currentRow();
    if (row < 0 || m_entityForm == nullptr)
        return;
    m_model.LoadItem(row, *m_entityForm);
}

void TPodmiotyForm::Wczytaj1Click()
{
    if (Dialogs() == nullptr || m_entityForm == nullptr)
        return;
    m_model.LoadOther(*Dialogs(), *m_entityForm);
}

void TPodmiotyForm::ClearClick()
{
    const int row = m_list->currentRow();
    if (row < 0 || Dialogs() == nullptr)
        return;
    // The model erases its entry first and the row follows only on success, so a cancelled or
    // failed delete changes neither. takeItem hands the item over to the caller, hence the delete.
    if (m_model.DeleteItem(row, *Dialogs(), windowTitle().toStdString()))
        delete m_list->takeItem(row);
}

void TPodmiotyForm::Zamknij1Click()
{
    close();
}
