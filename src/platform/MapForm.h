#pragma once
// A window's named fields as a map (UTF-8 texts), for the procedures run
// without a window (the command line, the benchmarks, the crash tests). By
// default only the fields added exist and a text set on any other is
// refused, as on a window without that control; a map made with
// MapForm::Names::Any has every field.

#include <map>
#include <string>

#include "platform/Form.h"

namespace korvel {

class MapForm : public Form {
public:
    enum class Names { Added, Any };
    explicit MapForm(Names names = Names::Added) : m_any(names == Names::Any) {}

    void add(const std::string& name, const std::string& text = {}) { m_fields[name] = text; }
    bool hasField(const std::string& name) const override { return m_any || m_fields.count(name) != 0; }
    std::string fieldText(const std::string& name) const override
    {
        const auto it = m_fields.find(name);
        return it == m_fields.end() ? std::string() : it->second;
    }
    bool setFieldText(const std::string& name, const std::string& text) override
    {
        if (!hasField(name))
            return false;
        m_fields[name] = text;
        return true;
    }

private:
    bool m_any;
    std::map<std::string, std::string> m_fields;
};

} // namespace korvel
