#pragma once
// The main window's named fields as a map (UTF-8 texts), for the commands
// that run the window's procedures without a window: only the fields added
// exist, and a text set on any other is refused.

#include <map>
#include <string>

#include "platform/Form.h"

class MapForm : public korvel::Form {
public:
    void add(const std::string& name, const std::string& text = {}) { m_fields[name] = text; }
    bool hasField(const std::string& name) const override { return m_fields.count(name) != 0; }
    std::string fieldText(const std::string& name) const override
    {
        const auto it = m_fields.find(name);
        return it == m_fields.end() ? std::string() : it->second;
    }
    bool setFieldText(const std::string& name, const std::string& text) override
    {
        const auto it = m_fields.find(name);
        if (it == m_fields.end())
            return false;
        it->second = text;
        return true;
    }

private:
    std::map<std::string, std::string> m_fields;
};
