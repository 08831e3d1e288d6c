#pragma once
// TPodmiotyForm ("Lista podmiotów"): lists the entity files of one folder; a
// double click loads one into the main window's entity fields, "Wczytaj"
// loads one from any folder, "Kasuj plik" deletes the selected one after a
// question. The listing and its rules live in EntityListModel (core); the
// window shows it. The main window's fields come through SetEntityForm.

#include "entities/EntityList.h"
#include "shell/SecondaryForm.h"

class QAction;
class QListWidget;
namespace korvel {
class Form;
}

class TPodmiotyForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TPodmiotyForm(QWidget* parent = nullptr);

    // The window whose entity fields a load fills (the main window).
    void SetEntityForm(korvel::Form* form) { m_entityForm = form; }
    QListWidget* List() const { return m_list; }
    const korvel::EntityListModel& Model() const { return m_model; }

public slots:
    void Zamknij1Click();
    void Wczytaj1Click();
    void RefreshClick();
    void ClearClick();
    void ListDblClick();

protected:
    void FormShow() override;
    void FormResize() override;

private:
    void showItems();

    QListWidget* m_list = nullptr;
    korvel::Form* m_entityForm = nullptr;
    korvel::EntityListModel m_model;
};
