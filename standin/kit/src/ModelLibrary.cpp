// The CSL model library: packages read from "xsb_aircraft.txt" files, and matching by type, airline and livery.
#include "KitInternal.h"

#include "XPLMScenery.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace XPMP2
{

namespace
{

// Keys and requests both pass through here, which makes matching ignore case. The cast matters
// because toupper is undefined for negative char values.
std::string Upper(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads one package; returns the number of models added.
int ReadPackage(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
    {
        Log(logWARN, "Cannot read " + file.string());
        return 0;
    }
    // Relative object paths in the package are resolved against this folder.
    const std::filesystem::path folder = file.parent_path();
    int added = 0;
    CslModel current;
    bool open = false;
    // Finishes the model being read and adds it only if it has an object file and at least one
    // key. Runs at each new OBJ8_AIRCRAFT line and once after the last line; does nothing when no
    // model is open.
    auto close = [&]() {
        if (!open)
            return;
        open = false;
        if (current.objPath.empty())
        {
            Log(logWARN, "Model '" + current.name + "' in " + file.string() + " has no OBJ8 line; skipped");
        }
        else if (current.keys.empty())
        {
            Log(logWARN,
                "Model '" + current.name + "' in " + file.string() + " has no ICAO, AIRLINE or LIVERY line; skipped");
        }
        else
        {
            Kit().models.push_back(current);
            ++added;
        }
        // Starts afresh, so no key or path leaks into the next model, even after a skipped one.
        current = CslModel{};
    };
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        // Files with Windows line ends leave a carriage return behind getline.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        auto where = file.string() + ":" + std::to_string(lineNo);
        if (keyword == "OBJ8_AIRCRAFT")
        {
            close();
            open = true;
            // An unnamed model is numbered by the library size: with 12 models loaded it becomes
            // "model12".
            current.name = args.empty() ? "model" + std::to_string(Kit().models.size()) : args[0];
        }
        else if (!open)
        {
            // These two keywords are expected before the first model, so they pass without a
            // warning.
            if (keyword != "EXPORT_NAME" && keyword != "DEPENDENCY")
                Log(logWARN, where + ": '" + keyword + "' outside a model; ignored");
        }
        else if (keyword == "OBJ8")
        {
            // "OBJ8 SOLID YES file.obj" or "OBJ8 file.obj": the object file is the last word.
            if (args.empty())
            {
                Log(logWARN, where + ": OBJ8 without a file");
                continue;
            }
            std::filesystem::path obj = args.back();
            // In folder /csl/A, "../B/x.obj" becomes /csl/B/x.obj. A second OBJ8 line in the same
            // model replaces the first.
            current.objPath = (obj.is_absolute() ? obj : folder / obj).lexically_normal().string();
        }
        else if (keyword == "ICAO" && args.size() >= 1)
        {
            current.keys.push_back({Upper(args[0]), "", ""});
        }
        else if (keyword == "AIRLINE" && args.size() >= 2)
        {
            // An AIRLINE line with only a type fails the count test and ends in the warning below.
            current.keys.push_back({Upper(args[0]), Upper(args[1]), ""});
        }
        else if (keyword == "LIVERY" && args.size() >= 3)
        {
            current.keys.push_back({Upper(args[0]), Upper(args[1]), Upper(args[2])});
        }
        else
        {
            Log(logWARN, where + ": '" + line + "' not understood; ignored");
        }
    }
    // No further OBJ8_AIRCRAFT line follows the last model, so it is added here.
    close();
    Log(logINFO, "Loaded " + std::to_string(added) + " models from " + file.string());
    return added;
}

}  // namespace

// Collects all package files first, then reads them. The empty text means that packages were
// found, not that every model in them was accepted.
const char* LoadPackagesBelow(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return Fail("CSL folder not found: " + folder);
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        if (it->is_regular_file() && it->path().filename() == "xsb_aircraft.txt")
            files.push_back(it->path());
    }
    // Directory order is unspecified, and MatchModel prefers the earlier of equal models, so
    // sorting keeps the choice the same between runs.
    std::sort(files.begin(), files.end());
    if (files.empty())
        return Fail("No CSL package (xsb_aircraft.txt) found in " + folder);
    for (const auto& f : files)
        ReadPackage(f);
    return "";
}

// Scores every key of each model and keeps the lowest score. A request for A320, DLH and no livery
// scores 2 on a key A320 DLH, 3 on A320 BAW, 4 on the default type and 5 on the rest.
int MatchModel(const std::string& icaoIn, const std::string& airlineIn, const std::string& liveryIn, int* quality)
{
    const auto& models = Kit().models;
    if (quality)
        *quality = 0;
    if (models.empty())
        return -1;
    std::string icao = Upper(icaoIn), airline = Upper(airlineIn), livery = Upper(liveryIn);
    std::string fallback = Upper(Kit().defaultIcao);
    // 6 is worse than any real score, so the first key seen is always taken.
    int best = -1, bestQuality = 6;
    // Stops after an exact match, which nothing can beat.
    for (size_t i = 0; i < models.size() && bestQuality > 1; ++i)
    {
        for (const auto& k : models[i].keys)
        {
            int q = 6;
            // Without the livery test, a request with no livery would count as exact on a key that
            // has none either.
            if (k.icao == icao && !livery.empty() && k.airline == airline && k.livery == livery)
                q = 1;
            else if (k.icao == icao && !airline.empty() && k.airline == airline)
                q = 2;
            else if (k.icao == icao)
                q = 3;
            else if (k.icao == fallback)
                q = 4;
            else
                q = 5;
            // Strictly less, so the earlier model wins a tie.
            if (q < bestQuality)
            {
                bestQuality = q;
                best = static_cast<int>(i);
            }
        }
    }
    if (quality)
        *quality = bestQuality;
    return best;
}

// Loads the object on first use, so models that no aircraft shows cost no object memory. An index
// outside the library gives null.
XPLMObjectRef ModelObject(int idx)
{
    auto& models = Kit().models;
    if (idx < 0 || idx >= static_cast<int>(models.size()))
        return nullptr;
    CslModel& m = models[static_cast<size_t>(idx)];
    if (!m.obj && !m.loadFailed)
    {
        m.obj = XPLMLoadObject(m.objPath.c_str());
        if (!m.obj)
        {
            // Prevents a load attempt and an error line in every frame.
            m.loadFailed = true;
            Log(logERR, "Could not load object " + m.objPath + " of model " + m.name);
        }
    }
    return m.obj;
}

// Instances of these objects must be destroyed beforehand, as XPMPMultiplayerCleanup does. Model
// indices held elsewhere lose their meaning once the list is cleared.
void UnloadModels()
{
    for (auto& m : Kit().models)
        if (m.obj)
            XPLMUnloadObject(m.obj);
    Kit().models.clear();
}

}  // namespace XPMP2
