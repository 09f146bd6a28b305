// SafeFile: a file written in pieces, over many turns of the main loop, into a temporary copy
// beside its target. Only a complete file replaces the target: the old version is kept under
// a backup name beside its own, then the temporary copy takes the target's name in one
// rename, so the name always holds the old file or the new one. A download that breaks off
// leaves the old file untouched.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

constexpr int safeFileNameSize = 256; // a name and its terminator

// Copies name (cut to 255 characters) into out with its extension replaced by extension, or
// with '.' and extension added when it has none. The extension is what follows the last '.'
// that no '\', '/' or ':' follows. The result is cut to 255 characters. Returns out.
char* setExtension(const char* name, const char* extension, char* out);

// name with its extension replaced as setExtension does it, without the length limit; when
// that would give the name itself back (its extension already is that one), alternate is
// used instead.
std::string siblingName(const std::string& name, const char* extension, const char* alternate);

class SafeFile {
  public:
    // Deletes any temporary copy left from an earlier attempt. The copy, and so the committed
    // file, has the permission bits mode from the moment it exists.
    explicit SafeFile(const char* name,
                      std::filesystem::perms mode = std::filesystem::perms::owner_all);
    // Deletes the temporary copy: without a commit the pieces are thrown away.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // With data: appends length bytes to the temporary copy; 0 done, -1 failed.
    // With no data: commits; 1 done, -1 failed. message() says why a call failed.
    [[nodiscard]] int write(const void* data, int32_t length);

    const char* name() const { return m_name; }
    const char* temp() const { return m_temp; }
    const char* backup() const { return m_backup; }
    const char* message() const { return m_message; } // null until a failure

  private:
    [[nodiscard]] int append(const void* data, int32_t length);
    [[nodiscard]] int commit();
    // The old file under the backup name as well: 0, or -1 with errno set (ENOENT: there is
    // no old file).
    [[nodiscard]] int keepBackup();

    char m_name[safeFileNameSize];
    char m_temp[safeFileNameSize];
    char m_backup[safeFileNameSize];
    const char* m_message = nullptr;
    std::filesystem::perms m_mode;
};
