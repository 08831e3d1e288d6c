#pragma once
// Finding a window's control by name. The main window implements it with
// findChild on objectName; tests use a map of named fields. Texts are UTF-8.

#include <string>

namespace korvel {

class Form {
public:
    virtual ~Form() = default;
    virtual bool hasField(const std::string& name) const = 0;
    // Text of the named control; empty when there is none.
    virtual std::string fieldText(const std::string& name) const = 0;
    // Sets the text; false when there is no such control.
    virtual bool setFieldText(const std::string& name, const std::string& text) = 0;
};

} // namespace korvel
