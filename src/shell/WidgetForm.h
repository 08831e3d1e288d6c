#pragma once
// The Form seam over a widget's named children (found by objectName, at any
// depth): line edits, labels, drop-down lists, check boxes and buttons. Texts
// are UTF-8; a check box reads "1" or "0" and is ticked by a text whose
// leading number is above 0. Windows that hand their controls to core code
// (the readout, the entity file, the service procedures) use one of these.

#include <QPointer>
#include <QWidget>

#include "platform/Form.h"

namespace korvel {

class WidgetForm final : public Form {
public:
    explicit WidgetForm(QWidget* root = nullptr) : m_root(root) {}
    void setRoot(QWidget* root) { m_root = root; }
    QWidget* root() const { return m_root; }

    // The named child, or nullptr (also for an empty name or without a root).
    QWidget* widget(const std::string& name) const;

    bool hasField(const std::string& name) const override;
    std::string fieldText(const std::string& name) const override;
    bool setFieldText(const std::string& name, const std::string& text) override;

private:
    QPointer<QWidget> m_root;
};

} // namespace korvel
