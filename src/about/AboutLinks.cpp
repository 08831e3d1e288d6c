/*
 * Builds the strings behind the About window's links and checks for the description document.
 * PercentEncode serves both URL builders: ServiceMailUrl passes each mail part through it, FileUrl
 * the path once made absolute. The file system queries take an error_code, so their failure gives
 * a fallback result instead of an exception.
 */
#include "about/AboutLinks.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/ProgramFolder.h"

namespace korvel {

const char* const kMakerWebText = "www.korvel.example";
const char* const kMakerWebUrl = "https://www.korvel.example/";
const char* const kServiceMail = "serwis@korvel.example";
const char* const kServiceCopyMail = "pomoc@korvel.example";
const char* const kDescriptionDocument = "Opis programu.pdf";

std::string PercentEncode(const std::string& utf8, const std::string& keep)
{
    std::string out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        // The unsigned value keeps bytes above 0x7F positive: "ł" is C5 82 and becomes "%C5%82",
        // while a sign-extended char would format as FFFFFFC5.
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved || (b != 0 && keep.find(ch) != std::string::npos)) {
            out.push_back(ch);
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", b);
        out += hex;
    }
    return out;
}

std::string MailSubject(const std::string& title, const std::string& versionLabel, std::uint64_t computer)
{
    return title + " " + versionLabel + "komputer(" + std::to_string(computer) + ")";
}

std::string ServiceMailUrl(const std::string& subjectUtf8)
{
    // The subject keeps no extra characters, so an "&" in it becomes %26 and cannot begin another
    // mail field.
    return "mailto:" + PercentEncode(kServiceMail, "@") + "?cc=" + PercentEncode(kServiceCopyMail, "@") +
           "&subject=" + PercentEncode(subjectUtf8);
}

std::string FileUrl(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p(path);
    if (!p.is_absolute()) {
        const auto absolute = std::filesystem::absolute(p, ec);
        if (!ec)
            p = absolute;
    }
    return "file://" + PercentEncode(p.string(), "/");
}

bool DescriptionDocumentPresent(const std::string& folder)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(joinPath(folder, kDescriptionDocument), ec);
}

} // namespace korvel
