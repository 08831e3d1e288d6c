#pragma once
// The links of the About window: the maker's web site, the service e-mail
// (a mailto URL with one recipient, one copy recipient and a subject naming
// the program, its version and the computer) and the description document
// beside the program. URLs are built percent-encoded and handed to the
// desktop's URL opener; nothing here runs a command.

#include <cstdint>
#include <string>

namespace korvel {

extern const char* const kMakerWebText; // as the link label shows it
extern const char* const kMakerWebUrl;
extern const char* const kServiceMail;         // the recipient, shown by the e-mail link
extern const char* const kServiceCopyMail;     // the copy recipient
extern const char* const kDescriptionDocument; // "Opis programu.pdf"

// Percent-encodes UTF-8 bytes: letters, digits and "-._~" stay, and so do
// the characters of `keep`; every other byte becomes %HH (upper case).
std::string PercentEncode(const std::string& utf8, const std::string& keep = {});

// The subject: title + " " + version label + "komputer(" + number + ")".
std::string MailSubject(const std::string& title, const std::string& versionLabel, std::uint64_t computer);
// mailto:<recipient>?cc=<copy>&subject=<subject>, each part percent-encoded.
std::string ServiceMailUrl(const std::string& subjectUtf8);
// file:// URL of an absolute path (a relative one is taken from the working folder).
std::string FileUrl(const std::string& path);
// Whether the description document lies in the folder (a regular file).
bool DescriptionDocumentPresent(const std::string& folder);

} // namespace korvel
