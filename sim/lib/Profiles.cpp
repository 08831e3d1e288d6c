// The profiles of the virtual printer: what each model calls itself, its
// USB description and product id, and which generation and VAT form it speaks.

#include <algorithm>

#include "PrinterInternals.h"

namespace korvel::sim {

namespace {

// One row per model; the functions below look up their answers here, so the facts about a model
// stay in one place.
struct ModelInfo {
    Model model;
    const char* key;  // option value
    const char* name; // in the identity
    const char* version;
    const char* description;
    int productId;
};

// The order matters in one respect: info falls back to the second row. Some pairs share a
// description, such as Strada and StradaEj, and are told apart by product id and identity name.
constexpr ModelInfo kModels[] = {
    {Model::Kaptor, "kaptor", "KORVEL KAPTOR", "2.04", "KORVEL KAPTOR USB", 0x0101},
    {Model::Strada, "strada", "KORVEL STRADA", "3.10", "KORVEL STRADA USB", 0x0102},
    {Model::StradaEj, "strada-ej", "KORVEL STRADA EJ", "4.02", "KORVEL STRADA USB", 0x0112},
    {Model::Qx7, "qx7", "KORVEL QX-7", "1.07", "KORVEL QX-7 COM0", 0x0104},
    {Model::Qx7Lt, "qx7lt", "KORVEL QX-7LT", "1.12", "KORVEL QX-7 COM0", 0x0114},
    {Model::Rz410, "rz410", "KORVEL RZ410", "2.00", "KORVEL RZ410 USB", 0x0107},
    {Model::Orbita, "orbita", "KORWEL ORBITA", "1.02", "KORWEL ORBITA USB", 0x0108},
    {Model::CopyDevice, "kopia", "KOPIA ELEKTRONICZNA KE-1", "1.05", "KORVEL KOPIA ELEKTRONICZNA", 0x0103},
    {Model::Lumina, "lumina", "LUMINA LX-100", "3.02", "LUMINA COM0", 0x0106},
};

// The reference points into the static table, so the strings reached through it stay valid for the
// whole run.
const ModelInfo& info(Model m)
{
    for (const auto& i : kModels)
        if (i.model == m)
            return i;
    return kModels[1];
}

// Ties a fault to the word that selects it in parseFault.
struct FaultInfo {
    Fault fault;
    const char* key;
};
constexpr FaultInfo kFaults[] = {
    {Fault::None, "brak"},      {Fault::Silent, "cisza"}, {Fault::NeverQuiet, "gadanie"},
    {Fault::Garbage, "smieci"}, {Fault::Slow, "wolna"},   {Fault::HangUp, "rozlaczenie"},
};

} // namespace

const char* detail::modelVersion(Model m)
{
    return info(m).version;
}

const char* VirtualPrinter::modelName(Model m)
{
    return info(m).name;
}

// The reply is ESC P, a digit, "#R", name, slash, version, ESC backslash. Strada answers with
// digit 1 and "KORVEL STRADA/3.10" in the middle.
std::string VirtualPrinter::identity(const PrinterOptions& o)
{
    const ModelInfo& i = info(o.model);
    const bool qx = o.model == Model::Qx7 || o.model == Model::Qx7Lt;
    // Clamping keeps the variant a single character: 12 is sent as '9' and -1 as '0'. Models
    // outside the Qx7 pair send '1' whatever their variant.
    const char digit = qx ? static_cast<char>('0' + std::clamp(o.variant, 0, 9)) : '1';
    return std::string("\x1BP") + digit + "#R" + i.name + "/" + i.version + "\x1B\\";
}

const char* VirtualPrinter::description(Model m)
{
    return info(m).description;
}

int VirtualPrinter::productId(Model m)
{
    return info(m).productId;
}

// The match is exact, including case. On false, m keeps its value, so a default set by the caller
// survives.
bool VirtualPrinter::parseModel(std::string_view text, Model& m)
{
    for (const auto& i : kModels)
        if (text == i.key) {
            m = i.model;
            return true;
        }
    return false;
}

// Works like parseModel: an unknown word leaves f as it was.
bool VirtualPrinter::parseFault(std::string_view text, Fault& f)
{
    for (const auto& i : kFaults)
        if (text == i.key) {
            f = i.fault;
            return true;
        }
    return false;
}

// The variant counts for the Qx7 pair alone; Strada with variant 3 still gives false.
bool VirtualPrinter::newVatForm() const
{
    return (m_opt.model == Model::Qx7 || m_opt.model == Model::Qx7Lt) &&
           (m_opt.variant == 3 || m_opt.variant == 4);
}

// Wider than newVatForm: StradaEj belongs here, and the Qx7 pair does with any variant.
bool VirtualPrinter::newGeneration() const
{
    return m_opt.model == Model::Qx7 || m_opt.model == Model::Qx7Lt || m_opt.model == Model::StradaEj;
}

bool VirtualPrinter::isFiscalPrinter() const
{
    return m_opt.model != Model::CopyDevice && m_opt.model != Model::Lumina;
}

} // namespace korvel::sim
