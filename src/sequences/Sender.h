#pragma once
// TSenderForm: the file sender. It lists the .bin files of one folder, sends
// a file to the printer on a double click and deletes one after a
// confirmation. The logic is korvel::FileSender; the window mirrors its
// entries in the list box and shows under it what the selected file holds.

#include "sequences/EditorWidgets.h"
#include "sequences/FileSender.h"
#include "shell/SecondaryForm.h"

class QLabel;
class QListWidget;

class TSenderForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TSenderForm(QWidget* parent = nullptr);

    korvel::FileSender& Logic();
    QListWidget* List() const { return m_list; }

protected:
    void FormShow() override;
    void FormResize() override;

private slots:
    void Koniec1Click();
    void Wczytaj1Click();
    void RefreshClick();
    void Kasuj1Click();
    void ListDblClick();

private:
    // Makes the list box show the logic's entries (the selection kept by name).
    void syncList();
    // Shrinks the menu font until every menu item shows in the window's width.
    void fitMenuBar();

    QListWidget* m_list = nullptr;
    QLabel* m_info = nullptr;
    bool m_shown = false;
    bool m_menuFitted = false;
    korvel::WidgetFields m_fields{this};
    korvel::FileSender m_logic{m_fields};
};
