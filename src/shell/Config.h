#pragma once
// ConfigType: the program-wide settings record, and the settings file
// config.kvl that holds it between runs (one key=value line per field, CR LF,
// CP1250). Every window reads and changes its own fields in memory; only the
// main window reads and writes the file. Texts are UTF-8 in memory.

#include <cstdint>
#include <string>

struct ConfigType {
    std::string ListPath;
    std::int32_t ListTop = 0;
    std::int32_t ListLeft = 0;
    std::int32_t ListWidth = 0;
    std::int32_t ListHeight = 0;
    bool ListShowing = false;
    std::int32_t MainTop = 0;
    std::int32_t MainLeft = 0;
    std::int32_t MainWidth = 0;  // 0: the main window's bounds are not restored
    std::int32_t MainHeight = 0; // 0: the main window's bounds are not restored
    std::string PodPath;         // with trailing separator
    std::string PodFile;
    std::int32_t PodTop = 0;
    std::int32_t PodLeft = 0;
    std::int32_t PodWidth = 0;
    std::int32_t PodHeight = 0;
    bool PodShowing = false;
    std::string EditPath;
    std::string EditFile;
    std::int32_t EditTop = 0;
    std::int32_t EditLeft = 0;
    std::int32_t EditWidth = 0;
    std::int32_t EditHeight = 0;
    bool EditShowing = false;
    std::string EditSeqPath;
    std::string EditSeqFile;
    std::int32_t EditSeqTop = 0;
    std::int32_t EditSeqLeft = 0;
    std::int32_t EditSeqWidth = 0;
    std::int32_t EditSeqHeight = 0;
    bool EditSeqShowing = false;
    std::string SenderPath;
    std::string SenderFile; // no window uses it; kept as read
    std::int32_t SenderTop = 0;
    std::int32_t SenderLeft = 0;
    std::int32_t SenderWidth = 0;
    std::int32_t SenderHeight = 0;
    bool SenderShowing = false;
    std::string FontInfoSet;
    std::int32_t FontInfoCol = 0; // Windows colour value 0x00BBGGRR
    std::int32_t FontInfoSize = 0;
    std::int32_t FontInfoStyle = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    std::string FontEditSet;
    std::int32_t FontEditCol = 0;
    std::int32_t FontEditSize = 0;
    std::int32_t FontEditStyle = 0;
    std::string FontWindSet;
    std::int32_t FontWindCol = 0;
    std::int32_t FontWindSize = 0;
    std::int32_t FontWindStyle = 0;
};

// The program-wide record (all zero, false and empty at start).
ConfigType& Config();

// One row of the settings table that drives reading and writing.
enum class ConfigKind { End = 0, Text, Int, Flag };
struct ConfigRow {
    const char* key;
    ConfigKind kind;
    std::string ConfigType::*text;
    std::int32_t ConfigType::*number;
    bool ConfigType::*flag;
};
// The 50 rows in file order, followed by a row of kind End.
const ConfigRow* ConfigTable();
constexpr int kConfigFieldCount = 50;

// Reads the file into the record. True when the reading ended at the end of
// the text or at a line shorter than 3 characters, false when it stopped at
// a line without '='. A missing or unreadable file changes nothing (true).
bool LoadConfig(const std::string& path, ConfigType& config = Config());
// The file text SaveConfig writes: 50 lines in table order, CP1250, CR LF.
std::string ConfigText(const ConfigType& config = Config());
// Replaces the file atomically; false when it could not be written (the
// previous file then stays as it was).
bool SaveConfig(const std::string& path, const ConfigType& config = Config());

// Where the program reads config.kvl: the per-user copy when the program
// folder is not writable and that copy exists, otherwise the program folder.
std::string ConfigReadPath();
// Where the program writes it: the program folder, or the per-user folder
// when the program folder is not writable.
std::string ConfigWritePath();
