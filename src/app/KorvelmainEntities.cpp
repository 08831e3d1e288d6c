// The main window's entity file commands: open, save and clear the entity
// fields, and the click on the entity path.

#include "app/Korvelmain.h"
#include "entities/EntityList.h"
#include "entities/Parampod.h"
#include "shell/Config.h"

void TKorvelForm::Otwrzpodmiot1Click()
{
    const std::string path =
        m_dialogs.openFile("Odczyt ustawień uzytkownika.", Config().PodPath, korvel::kEntityFileFilter);
    if (path.empty())
        return;
    setFieldText("Label15", path);
    LoadEntityFile();
}

void TKorvelForm::Zapiszpodmiot1Click()
{
    std::string path =
        m_dialogs.saveFile("Zapis ustawień uzytkownika.", Config().PodPath, "", korvel::kEntityFileFilter);
    if (path.empty())
        return;
    path = korvel::EntitySavePath(path);
    setFieldText("Label15", path);
    SaveEntityFile();
}

void TKorvelForm::ClearPodClick()
{
    Config().PodFile.clear();
    ParamPodClass(EntityDescriptors, *this).Clear();
}

void TKorvelForm::Label15Click()
{
    const std::string text = "Zapisać do pliku\n" + fieldText("Label15");
    if (m_dialogs.message(kCaption, text, korvel::DialogButtons::OkCancel) == korvel::DialogAnswer::Ok)
        SaveEntityFile();
}

void TKorvelForm::LoadEntityFile()
{
    const std::string path = fieldText("Label15");
    if (!korvel::NamesAnEntityFile(path))
        return;
    ConfigType& c = Config();
    korvel::SplitEntityPath(path, c.PodPath, c.PodFile);
    ParamPodClass(EntityDescriptors, *this).Load(path.c_str());
}

bool TKorvelForm::SaveEntityFile()
{
    // Without a file name there is nothing to save to (not ".pod" in the
    // working folder).
    if (!korvel::NamesAnEntityFile(fieldText("Label15")))
        return false;
    const std::string path = korvel::EntitySavePath(fieldText("Label15"));
    ConfigType& c = Config();
    korvel::SplitEntityPath(path, c.PodPath, c.PodFile);
    if (ParamPodClass(EntityDescriptors, *this).Save(path.c_str()))
        return true;
    // A save that did not happen must not pass for one: the old file is kept.
    m_dialogs.message(kCaption, "Nie można zapisać pliku:\n" + path, korvel::DialogButtons::Ok,
                      korvel::DialogIcon::Warning);
    return false;
}
