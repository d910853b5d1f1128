/*
 * Emulates the registry calls over a text file in the settings folder, through one process-wide
 * Store guarded by a mutex. Each call first refreshes. The file is reloaded and parsed when its
 * path or stat stamp changed, or when it is recent and its bytes differ. A parse problem marks it
 * damaged, which blocks writes. Handles are numbers from 0x100 in steps of 4, mapped to a key path
 * and access mask; the four hive constants act as open handles with full access. Reads merge the
 * file's values with live ones, file first; writes change the document and save the whole text.
 */
#include "platform/Registry.h"

#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/FixedText.h"
#include "platform/LiveRegistry.h"
#include "platform/SystemInfo.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace tvrn2 {
namespace {

// What identifies one state of the file on disk.
struct Stamp {
    // The default Stamp, all false and zero, is what a missing or unreadable file gives, so two
    // missing states compare equal.
    bool exists { false };
    dev_t device { 0 };
    ino_t inode { 0 };
    off_t size { 0 };
    std::int64_t modifiedNs { 0 };
    // The change time also moves when only metadata changes, which the modification time misses.
    std::int64_t changedNs { 0 };

    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return { true, info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim) };
}

// Modified less than two seconds ago (or in the future): another change
// within the same timestamp tick could still be invisible to stat.
bool recentlyModified(const Stamp& stamp)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    // A future stamp gives a negative difference and so also counts as recent. Example: modified
    // at 10.5 s, now 12.0 s gives 1.5e9 ns, under 2e9, so recent.
    return nowNs - stamp.modifiedNs < 2000000000;
}

std::string_view hiveOf(HKEY key)
{
    switch (key) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
        return "HKEY_USERS";
    default:
        // Any other key, an opened handle included, gives an empty name; callers use that to tell
        // hives from handles.
        return {};
    }
}

struct OpenKey {
    std::string path;
    std::uint32_t access { 0 };
};

// Copies `bytes` out the way the registry calls do: the size alone when
// there is no buffer, ERROR_MORE_DATA and the size needed when it is too small.
std::int32_t copyData(std::string_view bytes, std::uint8_t* data, std::uint32_t* dataSize)
{
    // With no size pointer there is nowhere to report a size: a buffer then is an error, neither
    // at all succeeds.
    if (!dataSize)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    auto needed = static_cast<std::uint32_t>(bytes.size());
    // Example: 10 bytes for a 4-byte buffer sets *dataSize to 10 and copies nothing; the caller
    // can retry with 10.
    if (data && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, bytes.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

class Store {
public:
    std::int32_t open(HKEY parent, std::string_view subKey, std::uint32_t access, HKEY* result, bool create,
        std::uint32_t* disposition)
    {
        std::lock_guard lock(m_mutex);
        if (!result)
            return ERROR_INVALID_PARAMETER;
        // Refreshing before resolving lets a key stored by another process since the last call be
        // found, in its stored spelling.
        refresh();
        std::string path;
        std::uint32_t parentAccess = 0;
        if (auto error = resolve(parent, subKey, path, parentAccess))
            return error;
        // A missing key is made only on create, with the parent opened for creating subkeys, and
        // never while the file is damaged.
        if (!keyExists(path)) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            if (!(parentAccess & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            if (m_damaged)
                return ERROR_BADDB;
            // If the save fails the error is returned and no handle is made; the failed save
            // forces the next refresh to reread the file.
            m_document.addKey(path);
            if (auto error = save())
                return error;
            if (disposition)
                *disposition = REG_CREATED_NEW_KEY;
        } else if (disposition) {
            *disposition = REG_OPENED_EXISTING_KEY;
        }
        // The counter only grows, so a closed handle's number is not handed out again; a handle
        // keeps its path even if the key later leaves the file.
        HKEY handle = m_nextHandle;
        m_nextHandle += 4;
        m_handles[handle] = { std::move(path), access };
        *result = handle;
        return ERROR_SUCCESS;
    }

    std::int32_t close(HKEY key)
    {
        std::lock_guard lock(m_mutex);
        // Hives are never in the handle table, so closing one is a successful no-op.
        if (!hiveOf(key).empty())
            return ERROR_SUCCESS;
        // A handle closed twice gives ERROR_INVALID_HANDLE the second time.
        return m_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    std::int32_t query(
        HKEY key, std::string_view name, std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize)
    {
        std::lock_guard lock(m_mutex);
        refresh();
        const OpenKey* open = handle(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        if (!(open->access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        auto value = findValue(open->path, name);
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = value->type;
        return copyData(value->data, data, dataSize);
    }

    std::int32_t enumerate(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameSize,
        std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize)
    {
        std::lock_guard lock(m_mutex);
        refresh();
        const OpenKey* open = handle(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        // Unlike query, a name buffer and its size are required here.
        if (!name || !nameSize)
            return ERROR_INVALID_PARAMETER;
        if (!(open->access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        // The list is rebuilt on each call, so an index only means the same value while the file
        // and live values stay unchanged.
        auto values = allValues(open->path);
        if (index >= values.size())
            return ERROR_NO_MORE_ITEMS;
        const RegistryValue& value = values[index];
        // The size must leave room for the NUL: a 5-character name needs at least 6, and on
        // success *nameSize becomes 5; when too small it is left unchanged.
        if (value.name.size() + 1 > *nameSize)
            return ERROR_MORE_DATA;
        std::memcpy(name, value.name.c_str(), value.name.size() + 1);
        *nameSize = static_cast<std::uint32_t>(value.name.size());
        if (type)
            *type = value.type;
        return copyData(value.data, data, dataSize);
    }

    std::int32_t set(
        HKEY key, std::string_view name, std::uint32_t type, const std::uint8_t* data, std::uint32_t dataSize)
    {
        std::lock_guard lock(m_mutex);
        refresh();
        const OpenKey* open = handle(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        // The file's value lines have no way to hold a line break in a name.
        if ((!data && dataSize)
            || name.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
            return ERROR_INVALID_PARAMETER;
        if (!(open->access & KEY_SET_VALUE))
            return ERROR_ACCESS_DENIED;
        if (m_damaged)
            return ERROR_BADDB;
        // Null data with size zero stores an empty value.
        std::string bytes = data ? std::string(reinterpret_cast<const char*>(data), dataSize) : std::string();
        RegistryKey* stored = m_document.findKey(open->path);
        // A handle's key may have no section in the file (live values only, or removed since it
        // was opened); setting a value adds it.
        if (!stored)
            stored = &m_document.addKey(open->path);
        auto existing = std::find_if(stored->values.begin(), stored->values.end(),
            [&](const RegistryValue& v) { return equalsIgnoringCase(v.name, name); });
        // A new name goes at the end of its key; `changed` makes the formatter rewrite the
        // existing value's lines in place. An unchanged value still leads to a save, which then
        // writes the same text.
        if (existing == stored->values.end()) {
            stored->values.push_back({ std::string(name), type, std::move(bytes) });
        } else if (existing->type != type || existing->data != bytes) {
            // The value keeps the spelling it was created with and its place in the file.
            existing->type = type;
            existing->data = std::move(bytes);
            existing->changed = true;
        }
        return save();
    }

private:
    // Loads the file again when it is not the one loaded last, in name or on disk.
    void refresh()
    {
        std::string path = registryStorePath();
        Stamp now = stampOf(path);
        // `same` needs an earlier load of this very path with an identical stamp; a failed save
        // clears m_loaded and so forces the reload below.
        bool same = m_loaded && path == m_path && now == m_stamp;
        // File times are coarse: an edit that keeps the size within the
        // same tick shows only in the bytes.
        if (same && (!recentlyModified(now) || (now.exists && fileHolds(path, m_document.source))))
            return readWritten();
        // From here the file is loaded from scratch; a missing file leaves an empty, undamaged
        // document, so the first write creates it.
        std::optional<std::string> text;
        if (now.exists)
            text = readWholeFile(path);
        m_path = std::move(path);
        m_stamp = now;
        m_loaded = true;
        m_document = {};
        // The new text replaces any reparse still pending for this process's own last write.
        m_written = false;
        m_damaged = false;
        if (!now.exists)
            return;
        std::vector<RegistryProblem> problems;
        if (text) {
            m_document = parseRegistryText(std::move(*text), problems);
        } else {
            problems.push_back({ 0, std::string("it cannot be read: ") + std::strerror(errno) });
        }
        if (problems.empty())
            return;
        // Damage makes creating a key and setting a value return ERROR_BADDB; reads go on over
        // what was parsed.
        m_damaged = true;
        // The warning is printed once for each path and stamp, so calls over the same damaged file
        // do not repeat it.
        if (m_reportedPath == m_path && m_reportedStamp == m_stamp)
            return;
        m_reportedPath = m_path;
        m_reportedStamp = m_stamp;
        std::string report = "Registry store " + m_path + " is damaged";
        if (problems.front().line)
            report += " at line " + std::to_string(problems.front().line);
        report += ": " + problems.front().reason;
        if (problems.size() > 1)
            report += " (and " + std::to_string(problems.size() - 1) + " more)";
        report += "; it is read as far as it is understood and not written until it is repaired.";
        outputWarning(report);
    }

    std::int32_t save()
    {
        // The text is formatted even when the folders cannot be made, but it is written only if
        // they were.
        int error = makeFolders(settingsFolder());
        std::string text = formatRegistryText(m_document);
        if (!error)
            error = writeFileAtomically(m_path, text);
        if (error) {
            m_loaded = false; // what is in memory now differs from the file: read it again
            outputWarning("Registry store " + m_path + " could not be written: " + std::strerror(error)
                + (error == EACCES ? " (the file is read-only); it is left as it is."
                                   : "; it is left as it was."));
            // No space maps to disk full, permission and read-only errors to access denied,
            // anything else to a registry I/O failure.
            if (error == ENOSPC)
                return ERROR_DISK_FULL;
            return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED
                                                                       : ERROR_REGISTRY_IO_FAILED;
        }
        // Stamping right after the write lets the next refresh see this process's own file as
        // unchanged and skip rereading it from disk.
        m_stamp = stampOf(m_path);
        // The places of lines in the new text are worked out when the store
        // is next used, so that a run of changes reads the text once.
        m_document.source = std::move(text);
        m_written = true;
        return ERROR_SUCCESS;
    }

    // Reads the text this process wrote last, for the places of its lines.
    void readWritten()
    {
        // Runs once after each save: the saved text is parsed again so keys and values get the
        // line places of the new text.
        if (!m_written)
            return;
        m_written = false;
        std::vector<RegistryProblem> problems;
        m_document = parseRegistryText(std::move(m_document.source), problems);
        m_damaged = !problems.empty();
    }

    const OpenKey* handle(HKEY key)
    {
        // For a hive the shared m_hiveKey is overwritten and returned, so its pointer holds only
        // until the next handle() call.
        if (auto hive = hiveOf(key); !hive.empty()) {
            m_hiveKey = { std::string(hive), KEY_ALL_ACCESS };
            return &m_hiveKey;
        }
        auto found = m_handles.find(key);
        return found == m_handles.end() ? nullptr : &found->second;
    }

    std::int32_t resolve(HKEY parent, std::string_view subKey, std::string& path, std::uint32_t& parentAccess)
    {
        const OpenKey* open = handle(parent);
        if (!open)
            return ERROR_INVALID_HANDLE;
        parentAccess = open->access;
        while (!subKey.empty() && subKey.back() == '\\')
            subKey.remove_suffix(1);
        path = open->path;
        if (subKey.empty())
            return ERROR_SUCCESS;
        // A leading backslash, an empty name between backslashes, a line break or a "]" could not
        // be written as a key line and are refused.
        if (subKey.front() == '\\' || subKey.find("\\\\") != std::string_view::npos
            || subKey.find_first_of("\r\n]") != std::string_view::npos)
            return ERROR_INVALID_PARAMETER;
        // A key already stored keeps the spelling it was created with.
        std::string wanted = path + "\\" + std::string(subKey);
        // A path the file could not hold is refused, as the system refuses it.
        if (keyPathBeyondLimits(wanted))
            return ERROR_INVALID_PARAMETER;
        if (const RegistryKey* stored = m_document.findKey(wanted))
            path = stored->path;
        else
            path = std::move(wanted);
        return ERROR_SUCCESS;
    }

    bool keyExists(const std::string& path)
    {
        // A path without a backslash is a bare hive name, which always exists.
        if (path.find('\\') == std::string::npos)
            return true; // a hive
        // The file holds a key when it has that key or any key below it; live values alone also
        // make it exist.
        return m_document.holdsKey(path) || !liveRegistryValues(path).empty();
    }

    // The stored values in their order, then the live ones the file does not hold.
    std::vector<RegistryValue> allValues(const std::string& path)
    {
        std::vector<RegistryValue> values;
        if (const RegistryKey* stored = m_document.findKey(path))
            values = stored->values;
        // A live value is skipped when the file has one of the same name in any case, so file
        // values override live ones.
        for (auto& live : liveRegistryValues(path)) {
            bool shadowed = std::any_of(values.begin(), values.end(),
                [&](const RegistryValue& v) { return equalsIgnoringCase(v.name, live.name); });
            if (!shadowed)
                values.push_back(std::move(live));
        }
        return values;
    }

    std::optional<RegistryValue> findValue(const std::string& path, std::string_view name)
    {
        if (const RegistryKey* stored = m_document.findKey(path)) {
            for (const auto& value : stored->values) {
                if (equalsIgnoringCase(value.name, name))
                    return value;
            }
        }
        for (auto& live : liveRegistryValues(path)) {
            if (equalsIgnoringCase(live.name, name))
                return std::move(live);
        }
        return std::nullopt;
    }

    std::mutex m_mutex;
    // registryStorePath() is asked again on each refresh, so a changed settings folder leads to a
    // reload.
    std::string m_path;
    Stamp m_stamp;
    // False before the first load and after a failed save, forcing the next refresh to read the
    // file.
    bool m_loaded { false };
    // Set when the loaded text had problems; blocks every write until the file loads without them.
    bool m_damaged { false };
    // The document's source is the text written last, and its keys still
    // have the places of their lines in the text before.
    bool m_written { false };
    // The file's keys and its bytes as last read or written.
    RegistryDocument m_document;
    // The path and stamp last warned about, so each damaged version is reported once.
    std::string m_reportedPath;
    Stamp m_reportedStamp;
    std::map<HKEY, OpenKey> m_handles;
    HKEY m_nextHandle { 0x100 };
    OpenKey m_hiveKey;
};

Store& store()
{
    // One store for the process, made on first use.
    static Store instance;
    return instance;
}

} // namespace

HKEY hiveFromName(std::string_view name)
{
    // Hive names are matched after trimming and without regard to case; an unknown or empty name
    // gives 0.
    std::string_view hive = canonicalHiveName(trim(name));
    for (HKEY key : { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS }) {
        if (!hive.empty() && hiveOf(key) == hive)
            return key;
    }
    return 0;
}

std::string registryStorePath()
{
    return settingsFolder() + "/registry.reg";
}

std::int32_t regOpenKeyEx(
    HKEY key, std::string_view subKey, std::uint32_t, std::uint32_t access, HKEY* result)
{
    // The option argument is ignored; opening never creates and reports no disposition.
    return store().open(key, subKey, access, result, false, nullptr);
}

std::int32_t regCreateKeyEx(HKEY key, std::string_view subKey, std::uint32_t, std::uint32_t access,
    HKEY* result, std::uint32_t* disposition)
{
    return store().open(key, subKey, access, result, true, disposition);
}

std::int32_t regCloseKey(HKEY key)
{
    return store().close(key);
}

std::int32_t regQueryValueEx(
    HKEY key, std::string_view valueName, std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize)
{
    return store().query(key, valueName, type, data, dataSize);
}

std::int32_t regSetValueEx(HKEY key, std::string_view valueName, std::uint32_t type, const std::uint8_t* data,
    std::uint32_t dataSize)
{
    return store().set(key, valueName, type, data, dataSize);
}

std::int32_t regEnumValue(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameSize,
    std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize)
{
    return store().enumerate(key, index, name, nameSize, type, data, dataSize);
}

std::int32_t regQueryValue(HKEY key, std::string_view subKey, char* value, std::int32_t* valueSize)
{
    // The default value is read in two steps, size then bytes, with the subkey opened only for
    // that.
    HKEY opened = 0;
    if (auto error = regOpenKeyEx(key, subKey, 0, KEY_QUERY_VALUE, &opened))
        return error;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::string text;
    std::int32_t error = regQueryValueEx(opened, "", &type, nullptr, &size);
    if (error == ERROR_SUCCESS) {
        // The value's type is not checked: any default value's bytes are returned as text.
        text.resize(size);
        error = regQueryValueEx(opened, "", &type, reinterpret_cast<std::uint8_t*>(text.data()), &size);
        // The text is cut or grown to the size the second call reports.
        text.resize(size);
    }
    regCloseKey(opened);
    if (error == ERROR_FILE_NOT_FOUND)
        text.clear(); // a key without a default value reads as an empty text
    else if (error != ERROR_SUCCESS)
        return error;
    // A NUL is added unless the text ends with one, so a key without a default value gives a lone
    // NUL, size 1.
    if (text.empty() || text.back() != '\0')
        text.push_back('\0');
    if (!valueSize)
        return value ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // A negative size counts as no room. Example: an 8-character text is 9 bytes with its NUL; a
    // *valueSize of 4 gives ERROR_MORE_DATA with *valueSize set to 9.
    std::uint32_t capacity = *valueSize < 0 ? 0 : static_cast<std::uint32_t>(*valueSize);
    std::int32_t result = copyData(text, reinterpret_cast<std::uint8_t*>(value), &capacity);
    *valueSize = static_cast<std::int32_t>(capacity);
    return result;
}

} // namespace tvrn2
