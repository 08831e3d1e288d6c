// Arbitrary bytes as an entity file (.pod): loaded into the entity fields,
// saved and loaded again; the second loading fills the same fields.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "FuzzTemp.h"
#include "entities/Parampod.h"
#include "platform/Form.h"

namespace {

// The entity window's fields: every described name exists.
class Fields : public korvel::Form {
public:
    bool hasField(const std::string&) const override { return true; }
    std::string fieldText(const std::string& name) const override
    {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
    bool setFieldText(const std::string& name, const std::string& text) override
    {
        fields[name] = text;
        return true;
    }
    std::map<std::string, std::string> fields;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = korvel::fuzz::tempFolder() + "/podmiot.pod";
    const std::string saved = korvel::fuzz::tempFolder() + "/zapis.pod";
    korvel::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));

    Fields first;
    ParamPodClass loader(EntityDescriptors, first);
    loader.Load(path.c_str());
    KORVEL_FUZZ_CHECK(loader.Save(saved.c_str()));

    Fields second;
    ParamPodClass reloader(EntityDescriptors, second);
    KORVEL_FUZZ_CHECK(reloader.Load(saved.c_str()));
    KORVEL_FUZZ_CHECK(first.fields == second.fields);
    return 0;
}
