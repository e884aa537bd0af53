#include "settings/Settings.h"

#include <json/json.h>

#include <fstream>

#include "log/Log.h"
#include "platform/FileReplace.h"
#include "platform/Screen.h"

// Json::Reader and Json::StyledWriter are the library's older interface, marked
// deprecated in some of its versions; they are the ones this file format is
// defined by.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

Settings appSettings;

namespace {

// A section that is missing, null, or not an object at all reads as empty, so
// that every key in it takes its default.
const Json::Value& Section(const Json::Value& root, const char* key) {
    static const Json::Value missing;
    if (!root.isObject()) {
        return missing;
    }
    const Json::Value& section = root[key];
    return section.isObject() ? section : missing;
}

std::int32_t ValidMaxFileSize(const Json::Value& value) {
    // Compared as a double first: asInt would raise for a number beyond the
    // 32-bit range, which here is just another value out of range.
    if (value.isNumeric() && (value.asDouble() < 0.0 || value.asDouble() > 2147483647.0)) {
        return kDefaultMaxFileSize;
    }
    const int size = value.asInt();
    return size < 0 ? kDefaultMaxFileSize : size;
}

// A text as a JSON string literal with its bytes as they are. The library's
// writer turns every byte that is not part of valid UTF-8 into U+FFFD, which
// would corrupt a folder name in a single-byte code page for good; the reader
// takes such bytes back unchanged. ASCII is escaped as the library does it.
std::string QuoteBytes(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\b':
                quoted += "\\b";
                break;
            case '\f':
                quoted += "\\f";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    quoted += "\\u00";
                    quoted += kHex[byte >> 4];
                    quoted += kHex[byte & 0xF];
                } else {
                    quoted += c;
                }
        }
    }
    quoted += '"';
    return quoted;
}

// Puts `literal` where the writer rendered the string `placeholder`.
void ReplacePlaceholder(std::string& document, const std::string& placeholder,
                        const std::string& literal) {
    const std::string rendered = "\"" + placeholder + "\"";
    const size_t at = document.find(rendered);
    if (at != std::string::npos) {
        document.replace(at, rendered.size(), literal);
    }
}

// Stand-ins for the two texts while the writer lays the document out; nothing
// else in the document is a string value, so they cannot occur anywhere else.
const char kDirPlaceholder[] = "@Dir@";
const char kTextToRemovePlaceholder[] = "@TextToRemove@";

}  // namespace

void Settings::SetDefaults() {
    frmMain.AppPositionX = 30;
    frmMain.AppPositionY = 30;
    frmMain.AppHeight = 300;
    frmMain.AppWidth = 350;
    frmMain.Maximized = false;
    frmMain.AlwaysOnTop = false;

    Velmarin.DisableWarning = false;
    Velmarin.PreserveTimestamps = true;
    Velmarin.Dir.clear();
    Velmarin.TextToRemove = "$Id:";
    Velmarin.SkipLongComments = false;
    Velmarin.MaxCommentLength = 200;
    Velmarin.Mode = 0;

    Logging.LogToFile = false;
    Logging.Flush = false;
    Logging.MaxFileSize = kDefaultMaxFileSize;
    Logging.MaxUiLogLines = 5000;
}

int Settings::Read(const std::string& fileName) {
    SetDefaults();

    Json::Value root;
    try {
        // A file that cannot be opened or read (a folder, an I/O error) gives an
        // empty text, which is not valid JSON.
        std::string text;
        std::ifstream in(fileName, std::ios::in | std::ios::binary);
        char buffer[65536];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            text.append(buffer, static_cast<size_t>(in.gcount()));
        }
        if (in.bad()) {
            text.clear();
        }
        in.close();
        Json::Reader reader;
        if (!reader.parse(text, root, true)) {
            return 2;
        }
    } catch (...) {
        return 1;
    }

    const ScreenSize screen = GetScreenSize();
    const int width = screen.width;
    const int usableHeight = screen.height - 32;

    // Each field is taken in turn: a conversion error raised by one key leaves
    // the fields before it as the file gave them and the rest at their defaults.
    const Json::Value& main = Section(root, "frmMain");
    frmMain.AppWidth = main.get("AppWidth", Json::Value(frmMain.AppWidth)).asInt();
    frmMain.AppHeight = main.get("AppHeight", Json::Value(frmMain.AppHeight)).asInt();
    if (frmMain.AppWidth < 250 || frmMain.AppWidth > width + 20) {
        frmMain.AppWidth = 250;
    }
    if (frmMain.AppHeight < 200 || frmMain.AppHeight > usableHeight + 20) {
        frmMain.AppHeight = 200;
    }
    frmMain.AppPositionX = main.get("AppPositionX", Json::Value(frmMain.AppPositionX)).asInt();
    frmMain.AppPositionY = main.get("AppPositionY", Json::Value(frmMain.AppPositionY)).asInt();
    if (frmMain.AppPositionX < 0) {
        frmMain.AppPositionX = 0;
    }
    if (frmMain.AppPositionY < 0) {
        frmMain.AppPositionY = 0;
    }
    if (frmMain.AppPositionX + frmMain.AppWidth > width) {
        frmMain.AppPositionX = width - frmMain.AppWidth;
    }
    if (frmMain.AppPositionY + frmMain.AppHeight > usableHeight) {
        frmMain.AppPositionY = usableHeight - frmMain.AppHeight;
    }
    frmMain.Maximized = main.get("Maximized", Json::Value(frmMain.Maximized)).asBool();
    frmMain.AlwaysOnTop = main.get("AlwaysOnTop", Json::Value(frmMain.AlwaysOnTop)).asBool();

    const Json::Value& logging = Section(root, "Logging");
    Logging.LogToFile = logging.get("LogToFile", Json::Value(Logging.LogToFile)).asBool();
    Logging.Flush = logging.get("Flush", Json::Value(Logging.Flush)).asBool();
    Logging.MaxFileSize =
        ValidMaxFileSize(logging.get("MaxFileSize", Json::Value(Logging.MaxFileSize)));
    Logging.MaxUiLogLines = static_cast<std::uint32_t>(
        logging.get("MaxUiLogLines", Json::Value(Logging.MaxUiLogLines)).asInt());

    const Json::Value& velmarin = Section(root, "Velmarin");
    Velmarin.Dir = velmarin.get("Dir", Json::Value(Velmarin.Dir)).asString();
    Velmarin.TextToRemove =
        velmarin.get("TextToRemove", Json::Value(Velmarin.TextToRemove)).asString();
    // The low 8 bits, as the field holds them; anything but 0 and 1 is mode 0.
    Velmarin.Mode = static_cast<std::int8_t>(
        velmarin.get("Mode", Json::Value(static_cast<int>(Velmarin.Mode))).asInt());
    if (Velmarin.Mode < 0 || Velmarin.Mode > 1) {
        Velmarin.Mode = 0;
    }
    Velmarin.DisableWarning =
        velmarin.get("DisableWarning", Json::Value(Velmarin.DisableWarning)).asBool();
    Velmarin.PreserveTimestamps =
        velmarin.get("PreserveTimestamps", Json::Value(Velmarin.PreserveTimestamps)).asBool();
    Velmarin.SkipLongComments =
        velmarin.get("SkipLongComments", Json::Value(Velmarin.SkipLongComments)).asBool();
    Velmarin.MaxCommentLength =
        velmarin.get("MaxCommentLength", Json::Value(Velmarin.MaxCommentLength)).asUInt();
    return 0;
}

int Settings::Write(const std::string& fileName) {
    Json::Value root;
    root["frmMain"]["AppPositionX"] = frmMain.AppPositionX;
    root["frmMain"]["AppPositionY"] = frmMain.AppPositionY;
    root["frmMain"]["AppHeight"] = frmMain.AppHeight;
    root["frmMain"]["AppWidth"] = frmMain.AppWidth;
    root["frmMain"]["Maximized"] = frmMain.Maximized;
    root["frmMain"]["AlwaysOnTop"] = frmMain.AlwaysOnTop;

    root["Velmarin"]["DisableWarning"] = Velmarin.DisableWarning;
    root["Velmarin"]["PreserveTimestamps"] = Velmarin.PreserveTimestamps;
    root["Velmarin"]["Dir"] = kDirPlaceholder;
    root["Velmarin"]["TextToRemove"] = kTextToRemovePlaceholder;
    root["Velmarin"]["SkipLongComments"] = Velmarin.SkipLongComments;
    root["Velmarin"]["MaxCommentLength"] = Velmarin.MaxCommentLength;
    root["Velmarin"]["Mode"] = static_cast<int>(Velmarin.Mode);

    root["Logging"]["LogToFile"] = Logging.LogToFile;
    root["Logging"]["Flush"] = Logging.Flush;
    root["Logging"]["MaxFileSize"] = Logging.MaxFileSize;
    root["Logging"]["MaxUiLogLines"] = Logging.MaxUiLogLines;

    Json::StyledWriter writer;
    std::string text = writer.write(root);
    ReplacePlaceholder(text, kDirPlaceholder, QuoteBytes(Velmarin.Dir));
    ReplacePlaceholder(text, kTextToRemovePlaceholder, QuoteBytes(Velmarin.TextToRemove));

    try {
        // The old file is replaced only once the new one is complete. A location
        // that cannot be written is left as it was, and that is not reported.
        ReplaceRequest request;
        request.createIfMissing = true;
        if (ReplaceFileContents(fileName, text, request).status == ReplaceStatus::Saved) {
            FlushReplacedFiles();
        }
    } catch (...) {
        return 1;
    }
    return 0;
}

#pragma GCC diagnostic pop

void ApplyLogFileLimits(const Settings& settings) {
    CLog* log = CSingleton<CLog>::Instance();
    log->SetFlush(settings.Logging.Flush);
    const std::int32_t size = settings.Logging.MaxFileSize;
    log->SetMaxFileSize(static_cast<std::uint32_t>(size >= 0 ? size : kDefaultMaxFileSize));
}
