/*
 * Turns the device facts listed by a DeviceSource into port records sorted by COM number and
 * prints them as a text report. Enumerate drops the previous list, parses the devices with
 * ParsePortRecord and inserts those with a port number of at least 1; the lookups and AppendReport
 * then work on that list, so it has to run first. It also clears the error text, while the report
 * text and the error flag carry over from run to run. Pointers returned by At and the Find methods
 * hold until the next Enumerate.
 */
#include "ports/Usbclass.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "link/Fastcom.h"
#include "link/Ibuffer.h"

namespace {

// Class identifier of the ports setup class, printed in failure messages.
struct ClassId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
constexpr ClassId kPortsClass{0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

std::string classIdText(const ClassId& id)
{
    // The braced text takes 38 characters and a terminator.
    char text[64];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(id.data1), static_cast<unsigned>(id.data2),
                  static_cast<unsigned>(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                  id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

// Changes ASCII letters only, whatever the locale, so the bytes of accented letters pass through
// as they are.
std::string upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Empty parts are kept so that the indexes keep their meaning: "A&&B" gives three parts, and an
// empty string gives one empty part.
std::vector<std::string> splitAmp(const std::string& s)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find('&', from);
        if (at == std::string::npos) {
            parts.push_back(s.substr(from));
            return parts;
        }
        parts.push_back(s.substr(from, at - from));
        from = at + 1;
    }
}

// An index past the end gives a static empty string, so callers may ask for parts that an
// identifier lacks. A reference to a real part is valid only as long as its vector.
const std::string& part(const std::vector<std::string>& parts, std::size_t i)
{
    static const std::string empty;
    return i < parts.size() ? parts[i] : empty;
}

// Hexadecimal number at the start of `s` (0 when it starts with no hex digit);
// overlong numbers keep their low 64 bits.
std::uint64_t readHex(const std::string& s, std::size_t from = 0)
{
    std::uint64_t v = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        const int d = korvel::HexDigitValue(s[i]);
        if (d < 0)
            break;
        v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    return v;
}

// Decimal number after `marker`, read as ParseInt reads numbers; 0 when the
// marker is absent or no digit follows.
std::int64_t decimalAfter(const std::string& s, const char* marker)
{
    const std::size_t at = s.find(marker);
    if (at == std::string::npos)
        return 0;
    return korvel::LeadingInt(std::string_view(s).substr(at + std::char_traits<char>::length(marker)));
}

bool has(const std::string& s, const char* what)
{
    return s.find(what) != std::string::npos;
}

std::string hex64(std::int64_t v)
{
    char text[24];
    // A negative value prints as its 64-bit two's complement: -1 gives sixteen F digits, which fit
    // the buffer.
    std::snprintf(text, sizeof text, "%" PRIX64, static_cast<std::uint64_t>(v));
    return text;
}

} // namespace

// The first match wins, so the order of the tests matters: a text with both KAPTOR USB and LUMINA
// gives 1. A QX-7 or LUMINA text without COM0 or COM1 ends at 0 and never reaches the tests below.
int DeviceCodeOf(const std::string& description)
{
    const std::string d = upper(description);
    if (has(d, "KAPTOR USB"))
        return 1;
    if (has(d, "STRADA USB"))
        return 2;
    if (has(d, "KOPIA ELEKTR"))
        return 3;
    if (has(d, "QX-7")) {
        if (has(d, "COM0"))
            return 4;
        if (has(d, "COM1"))
            return 5;
        return 0;
    }
    if (has(d, "LUMINA")) {
        if (has(d, "COM0"))
            return 6;
        if (has(d, "COM1"))
            return 7;
        return 0;
    }
    // The comma keeps COM10 out. The first EJ must not open the text: "DEJ COM1,X" gives 5, "EJ
    // COM1,X" gives 0.
    if (has(d, "COM1,")) {
        const std::size_t ej = d.find("EJ");
        if (ej != std::string::npos && ej > 0)
            return 5;
    }
    return 0;
}

KorvelPortsType ParsePortRecord(const korvel::DeviceFacts& facts)
{
    KorvelPortsType r;
    r.instanceId = upper(facts.instanceId);

    r.hardwareId = upper(facts.hardwareId);
    // USB\VID_1234&PID_5678&REV_1250 splits into three parts: configPid becomes PID_5678, revision
    // 1250 and vendorId 0x1234. The vendor is searched in the whole identifier, the other two by
    // position.
    const std::vector<std::string> hw = splitAmp(r.hardwareId);
    r.configPid = part(hw, 1);
    r.revision = static_cast<std::int32_t>(decimalAfter(part(hw, 2), "REV_"));
    const std::size_t vid = r.hardwareId.find("VID_");
    r.vendorId = vid == std::string::npos ? 0 : static_cast<std::int32_t>(readHex(r.hardwareId, vid + 4));

    r.compatibleId = facts.compatibleId;

    const std::string friendly = upper(facts.friendlyName);
    // "Serial Port (COM12)" gives 12 and "com12". Without the marker the number stays 0 and the
    // name empty, and Enumerate leaves such a device out.
    if (has(friendly, "(COM")) {
        r.portNumber = static_cast<std::int32_t>(decimalAfter(friendly, "(COM"));
        r.portName = "com" + std::to_string(r.portNumber);
    }

    const std::vector<std::string> inst = splitAmp(r.instanceId);
    std::size_t k = 0;
    // Looks for the last non-empty part from index 10 down. Index 0 is not tried, so an identifier
    // without & leaves k and both numbers at 0; stopping at 1 also keeps the unsigned index from
    // wrapping.
    for (std::size_t i = 10; i >= 1; --i) {
        if (!part(inst, i).empty()) {
            k = i;
            break;
        }
    }
    if (k > 0) {
        r.deviceNumber = static_cast<std::int32_t>(readHex(part(inst, k)));
        // For USB\VID_1234&PID_5678\5&1A2B3C&0&2 the last part is number 4, so deviceNumber is 2.
        // Part 2 gives 1A2B3C and the digit behind the backslash in part 1 gives 5, which makes
        // systemNumber 1A2B3C05 in hexadecimal. With k below 4 the backslash is sought in part 0.
        std::uint64_t system = 0;
        if (k > 2)
            system = readHex(part(inst, k - 2));
        const std::string& low = part(inst, k >= 4 ? k - 3 : 0);
        const std::size_t slash = low.find('\\');
        const std::uint64_t tail = slash == std::string::npos ? 0 : readHex(low, slash + 1);
        r.systemNumber = static_cast<std::int64_t>((system << 8) | tail);
    }

    r.description = facts.description;
    r.deviceCode = DeviceCodeOf(facts.description);
    return r;
}

UsbClass::UsbClass() = default;
UsbClass::UsbClass(std::unique_ptr<korvel::DeviceSource> source) : m_source(std::move(source)) {}
UsbClass::~UsbClass() = default;

void UsbClass::appendError(std::initializer_list<const char*> lines)
{
    for (const char* line : lines) {
        m_errorText.Append(line);
        m_errorText.Append("\r\n");
    }
    m_errorFlag = true;
}

namespace {
// The failure messages in CP1250.
std::string cp(const char16_t* text)
{
    return iBuffer(text).ToString();
}
} // namespace

bool UsbClass::Enumerate()
{
    // The old records go before anything can fail, so a failed run leaves no ports of an earlier
    // one.
    m_ports.clear();
    m_errorText.Clear();
    m_property.clear();

    std::unique_ptr<korvel::DeviceSource> fresh;
    korvel::DeviceSource* source = m_source.get();
    // The default source lives for this call only; one given to the constructor is kept and used
    // again.
    if (source == nullptr) {
        fresh = korvel::makeDeviceSource();
        source = fresh.get();
    }
    if (source == nullptr)
        return false;

    const std::string critical = cp(u"Krytyczny błąd w poszukiwaniu portu.");
    std::vector<korvel::DeviceFacts> devices;
    try {
        // A failure told by the result gives no message and no flag; an exception gives both.
        if (!source->list(allClasses, devices))
            return false;
    } catch (...) {
        // The cp() temporaries live until the whole call ends, so the pointers in the list hold
        // throughout appendError.
        appendError({critical.c_str(),
                     cp(u"Błąd systemowy w wywołaniu funkcji SetupDiGetClassDevsEx.").c_str(),
                     classIdText(kPortsClass).c_str()});
        return false;
    }

    for (const korvel::DeviceFacts& facts : devices) {
        std::unique_ptr<KorvelPortsType> record;
        try {
            record = std::make_unique<KorvelPortsType>();
        } catch (const std::bad_alloc&) {
            appendError({cp(u"Krytyczny błąd w interpretacji informacji.").c_str(),
                         cp(u"Wskaźnik pusty. Brak pamięci na stercie.").c_str(),
                         classIdText(kPortsClass).c_str()});
            // Lack of memory ends the loop but still returns true: the records found so far stay,
            // and the error flag marks the run.
            return true;
        }
        try {
            // Stored before the parsing, so that the message below can quote the description of
            // the device that failed.
            m_property = facts.description;
            *record = ParsePortRecord(facts);
            if (record->portNumber >= 1) {
                record->key = record->portNumber;
                insert(std::move(record));
            }
        } catch (...) {
            appendError({cp(u"Krytyczny błąd w odczycie informacji o urządzeniach w petli GUID.").c_str(),
                         cp(u"Błąd systemowy w wywołaniu funkcji klasy GetDeviceProperty.").c_str(),
                         "oraz funkcji systemowej SetupDiGetDeviceRegistryProperty.", m_property.c_str(),
                         classIdText(kPortsClass).c_str()});
            return false;
        }
    }
    return true;
}

void UsbClass::insert(std::unique_ptr<KorvelPortsType> record)
{
    // Placed behind every record whose key is not greater: equal keys keep
    // the order in which the system listed them.
    auto it = m_ports.end();
    // With keys 3, 5, 5 in the list, a new 5 stops at the end at once, while a new 4 passes both
    // fives and lands behind the 3.
    while (it != m_ports.begin() && (*(it - 1))->key > record->key)
        --it;
    m_ports.insert(it, std::move(record));
}

const KorvelPortsType* UsbClass::At(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_ports[static_cast<std::size_t>(index)].get();
}

// When several records share a number, the one the system listed first is returned, because insert
// keeps their order.
const KorvelPortsType* UsbClass::FindByNumber(int n) const
{
    for (const auto& r : m_ports) {
        if (r->portNumber == n)
            return r.get();
    }
    return nullptr;
}

const KorvelPortsType* UsbClass::FindByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const int n = PortNumber(name);
    // Stored records have numbers from 1 up, so 0 could match none of them.
    return n == 0 ? nullptr : FindByNumber(n);
}

// Adds to m_reportText without clearing it: a second call puts its report behind the first.
void UsbClass::AppendReport()
{
    const auto line = [this](const std::string& label, const std::string& value) {
        m_reportText.Append(label.c_str());
        m_reportText.AppendBytes(value.data(), static_cast<int>(value.size()));
        m_reportText.Append("\r\n");
    };
    for (const auto& r : m_ports) {
        char version[64];
        // The revision counts hundredths: 1250 prints as 12.50.
        std::snprintf(version, sizeof version, "%0.2f", r->revision / 100.0);
        line("", r->portName);
        line("HardwareId:         ", r->hardwareId);
        line("Version:            ", version);
        line("SystemID:           ", r->instanceId);
        line("Numer systemowy:    ", hex64(r->systemNumber));
        line("Numer urzadzenia:   ", hex64(r->deviceNumber));
        line("Identyfikator:      ", r->compatibleId);
        line("Nazwa urzadzenia:   ", r->description);
        line("Kod urzadzenia:     ", hex64(r->deviceCode));
        line("Vendor odczytany:   0x", hex64(r->vendorId));
        line("PID konfiguracyjny: ", r->configPid);
        // A blank line closes every record, also the last one.
        m_reportText.Append("\r\n");
    }
}

UsbClass& PortList()
{
    // Built on the first call, so it is ready even for code that runs while other files' globals
    // are being initialised.
    static UsbClass list;
    return list;
}
