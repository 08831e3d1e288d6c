/*
 * Stands in for a form with an in-memory map, where a field exists exactly when its name is a key,
 * even if its text is empty.
 */
#include "FieldMap.h"

namespace korvel::test {

FieldMap::FieldMap(const std::vector<std::string>& names)
{
    // Indexing alone inserts the key with empty text.
    for (const std::string& n : names)
        m_fields[n];
}

bool FieldMap::hasField(const std::string& name) const
{
    return m_fields.count(name) != 0;
}

std::string FieldMap::fieldText(const std::string& name) const
{
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? std::string() : it->second;
}

bool FieldMap::setFieldText(const std::string& name, const std::string& text)
{
    const auto it = m_fields.find(name);
    if (it == m_fields.end())
        return false;
    it->second = text;
    // Logged only after the name check, so failed sets leave no trace.
    m_writes.push_back(name + "=" + text);
    return true;
}

std::vector<std::string> FieldMap::readoutNames()
{
    return {"ETypDrukarki", "EWersjaSoftu", "EFiskalny", "EVatA", "EVatB",    "EVatC",
            "EVatD",        "EVatE",        "EVatF",     "EVatG", "ENumerPF", "ECzasDrukarki"};
}

} // namespace korvel::test
