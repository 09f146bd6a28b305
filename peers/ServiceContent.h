// The test service's pages, pictures and files: what lies in one content folder, sent in
// pieces that each fit one frame of the service link.
//
// A page or picture asked for by address (CrequestChunk) goes out as PloadChunk messages of
// at most pieceBytes bytes, in order, then one chunk with no data and length 0 that ends it.
// A form (CsubmitForm) is recorded and answered with the file its action names, as PloadFile
// pieces ending with a piece of length 0; MsendFile asks for a file by name the same way.
// Addresses are outside input: they are only ever looked up inside the content folder.
#pragma once
#include "message/Messages.h"
#include "peers/History.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A form the client submitted, as it arrived.
struct SubmittedForm {
    std::string action;
    std::string text;
};
inline size_t heapOf(const SubmittedForm& f) {
    return heapOf(f.action) + heapOf(f.text);
}

class ServiceContent {
  public:
    // Bytes of page or file data in one piece: with the message's own fields and the longest
    // file name sent, a piece stays well inside one frame.
    static constexpr int32_t pieceBytes = 1024;
    // The longest file name a piece carries; longer names are not served.
    static constexpr size_t nameLimit = 255;
    // Larger files are not served: everything sent waits in the link's queue at once, and a
    // connection with more than its bound waiting is dropped (ServiceServer::kOutputLimit).
    static constexpr int64_t fileLimit = 1024 * 1024;

    // folder: where the content lies; empty for the demonstration's own pages.
    explicit ServiceContent(const std::string& folder = {});

    // Answers one message from the client through send; false for a kind that is not content's.
    bool handle(const Message& request, const std::function<void(const Message&)>& send);

    // The chunks of the page or picture at the address, the end marker last. An address that
    // names nothing in the folder gets the end marker alone, and a refusal is recorded.
    std::vector<PloadChunk> chunks(const std::string& address, int32_t number);
    // The pieces of the file at the address, the end piece last. A file that cannot be served
    // gets an end piece with no name, which the client cannot commit, so its download fails.
    std::vector<PloadFile> filePieces(const std::string& address);

    // The file inside the folder that the address names, or "" with why saying what is wrong.
    std::string pathOf(const std::string& address, std::string* why = nullptr) const;

    const std::string& folder() const { return m_folder; }
    // The newest forms, within their history's bound.
    const std::vector<SubmittedForm>& forms() const { return m_forms.entries(); }
    // "address: reason" for the newest pages, pictures or files that were not served.
    const std::vector<std::string>& refusals() const { return m_refusals.entries(); }
    // Memory the forms and refusals take.
    size_t keptBytes() const { return m_forms.bytes() + m_refusals.bytes(); }

  private:
    // The file's bytes, or false (with the refusal recorded) when it cannot be served.
    bool read(const std::string& address, std::string& name, std::vector<uint8_t>& bytes);

    std::string m_folder;
    std::string m_root; // the folder's canonical form, "" when it does not exist
    History<SubmittedForm> m_forms;
    History<std::string> m_refusals;
};

// The folder of the demonstration's pages.
const char* defaultContentFolder();
