// The client API's requests that return at once: browsing and the database, offers and the
// room, pages and forms, the game-mode calls with their event record, and game launch. The
// outcome of each request reaches the screens later as a message on "A".
#pragma once
#include <cstdint>

#pragma pack(push, 1)
// One event for a game: a type byte, then the type's fields.
struct vkEvent {
    uint8_t type;
    union {
        uint8_t bytes[153];
        const char* text; // 1: the error's text
        struct {
            int32_t a, b, c;
        } numbers; // 2 to 4: the answer's numbers in order
        struct {
            char object[41];
            int32_t record; // reference of the decoded record
        } obj;              // 5 to 8
        int32_t address;    // 9: own game address; 11: the source
        struct {
            uint8_t* data; // the API's 2048-byte buffer
            int32_t length;
            int16_t destination;
            int16_t source;
        } packet; // 10
        struct {
            int32_t id;
            char nick[21];
        } choice; // 12 to 18; 13 and 19 use only the id
        struct {
            int32_t id;
            char nick[21];
            char text[128];
        } left; // 21
        struct {
            int32_t id;
            int32_t status;
            char nick[21];
        } arrived; // 22
        struct {
            char nick[21];
            char text[128];
        } message; // 25
        struct {
            int32_t zero;
            char name[16];
            char value[16];
        } param; // 26
    } u;
};
#pragma pack(pop)
static_assert(sizeof(vkEvent) == 154);

enum VkEventType : uint8_t {
    kEventNone = 0,
    kEventError,
    kEventOpen,
    kEventNext,
    kEventClose,
    kEventCreate,
    kEventFind,
    kEventUpdate,
    kEventDelete,
    kEventAddress,
    kEventPacket,
    kEventEmpty,
    kEventOffer,
    kEventRetract,
    kEventRetraction,
    kEventAccept,
    kEventSelect,
    kEventReject,
    kEventDeselect,
    kEventLockIn,
    kEventLockOut,
    kEventLeft,
    kEventArrived,
    kEventWithdrawn,
    kEventCancel,
    kEventMessage,
    kEventSetParam,
    kEventStart,
    kEventPlay,
    kEventEndPlay,
};

constexpr int32_t kGameBuffer = 2048;

// What game mode and game launch reach of the communication stack; whoever binds the stack
// fills these in. Null members mean there is no stack to reach.
struct VkLine {
    int32_t (*suspend)() = nullptr;
    int32_t (*resume)() = nullptr;
    // Writes straight through the serial module, below the dialler and the data link.
    int32_t (*serialWrite)(const uint8_t* data, int32_t n) = nullptr;
    int32_t (*dgram)(int32_t on) = nullptr;
    bool (*started)() = nullptr;
    // The started stack's stream, for the game-data packets; null when not started.
    struct stream* (*stream)() = nullptr;
};
extern VkLine vkLine;

[[nodiscard]] int vkFileOpen(int32_t type, int32_t fid, const char* name, const char* filter);
[[nodiscard]] int vkFileNext(int32_t fid);
[[nodiscard]] int vkFileClose(int32_t fid);
// Closes the browser on fid now, or as soon as the answer still on its way arrives.
[[nodiscard]] int vkFileAbandon(int32_t fid);
[[nodiscard]] int vkUpdate(int32_t type, const void* record);
[[nodiscard]] int vkDelete(int32_t type, const void* record);

int vkOffer(int32_t id);
int vkRetract(int32_t id);
int vkAccept(int32_t id, const char* nickname);
int vkReject(int32_t id, const char* nickname);
int vkLockin(int32_t id);
int vkLockout();
int vkCancel();
int vkMessage(const char* nickname, const char* text);
int vkSetParam(const char* name, const char* value);
int vkStart();
int vkPlay(int8_t code);

int vkRequestChunk(const char* address, int32_t number);
int vkSubmitForm(const char* action, const char* text);

[[nodiscard]] int vkGameSend(const uint8_t* data, int32_t length, int32_t destination);
int vkGameSendEmpty();
int vkGameEnd();
int vkSetDatagram(int32_t on);
int vkGetEvent(vkEvent* event);
// The client's own address in the game, as the game's first packet gave it.
int32_t vkGameAddress();

// Runs the game's program (args[0], found in dir only) in dir and waits for it: its exit
// status, or -1 with vkErrorText. Mode 'N' lends the line to the game while it runs.
int vkSpawnGame(const char* dir, const char* const* args, char mode);
// The drive number of a path's "X:" prefix ('A' is 1), or -1.
int vkDriveOf(const char* path);
// Four blocks of 256 filler bytes straight onto the line; 0, or -1 with no line to write to.
int vkLineFiller();
