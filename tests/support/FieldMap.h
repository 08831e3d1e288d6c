#pragma once
// A Form double: a map of named text fields. Only the names it was given
// exist; setting any other name fails as on a window without that control.

#include <map>
#include <string>
#include <vector>

#include "platform/Form.h"

namespace korvel::test {

class FieldMap : public Form {
public:
    FieldMap() = default;
    // Creates the named fields, empty.
    explicit FieldMap(const std::vector<std::string>& names);
    void add(const std::string& name, const std::string& text = {}) { m_fields[name] = text; }
    void remove(const std::string& name) { m_fields.erase(name); }

    bool hasField(const std::string& name) const override;
    std::string fieldText(const std::string& name) const override;
    bool setFieldText(const std::string& name, const std::string& text) override;

    const std::map<std::string, std::string>& fields() const { return m_fields; }
    // Every successful setFieldText, in order ("name=text").
    const std::vector<std::string>& writes() const { return m_writes; }

    // The fields the printer readout fills.
    static std::vector<std::string> readoutNames();

private:
    std::map<std::string, std::string> m_fields;
    std::vector<std::string> m_writes;
};

} // namespace korvel::test
