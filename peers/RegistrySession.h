// A test service connection that also answers registry packets (A2V in, V2A out) from a
// registry shared by all connections of the service.
#pragma once
#include "peers/ServiceContent.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"
#include "peers/ServiceSession.h"

#include <deque>
#include <string>
#include <vector>

class RegistrySession : public ServiceSession {
  public:
    RegistrySession(ServiceRegistry& registry, const SessionOptions& options = {});
    ~RegistrySession() override;

    // The registry packets received, by kind name, in order ("(unpackable)" for bad bytes).
    // The newest of each, within their history's bound.
    const std::vector<std::string>& requests() const { return m_requests.entries(); }
    // The records of the database requests, in order: "Pcreate club id=0 name='Chess' ...";
    // and of each browser open, its table and filter: "Popen registry/club filter='ALF,Member'".
    const std::vector<std::string>& records() const { return m_records.entries(); }
    const History<std::string>& requestHistory() const { return m_requests; }
    const History<std::string>& recordHistory() const { return m_records; }
    size_t keptBytes() const override;
    size_t queuedForOthers() const override;
    size_t noticesWaiting() const override { return *m_visit.queuedByService; }
    size_t answersWaiting() const override { return *m_visit.queuedForSelf; }
    // The line's lists close with it, and its notices for others and from others go.
    void release() override;
    const RegistryVisit& visit() const { return m_visit; }
    bool loggedIn() const override { return m_visit.playerId != 0; }
    bool inGame() const override { return m_visit.playing; }
    uint64_t dueMs() const override;
    uint64_t attendedMs() const override { return m_attendedMs; }
    std::string loggedOff() const override { return m_visit.whyLoggedOff; }
    // The end of a match by the clock, the rooms' own deadline: a deadline of the service that
    // serves these sessions, asked once a round rather than through each of its lines.
    static ServiceServer::Deadline matchEnds(ServiceRegistry& registry);
    // The pages, pictures, files and forms of this connection.
    ServiceContent& content() { return m_content; }

    // One A2V's packet: the block's size bytes, of which its length field names the packet's;
    // the replies go out as V2A messages through send.
    static std::vector<std::vector<uint8_t>>
    answer(ServiceRegistry& registry, RegistryVisit& visit, const uint8_t* bytes, int32_t size,
           int32_t length, std::vector<std::string>* requests, std::vector<std::string>* records);
    // One packet whose length is its block's own.
    static std::vector<std::vector<uint8_t>> answer(ServiceRegistry& registry, RegistryVisit& visit,
                                                    const uint8_t* bytes, int32_t length,
                                                    std::vector<std::string>* requests,
                                                    std::vector<std::string>* records = nullptr) {
        return answer(registry, visit, bytes, length, length, requests, records);
    }

    // A client waits for its game to end before it reads its line again, so this long after
    // it was told to play its link is asked once where it stands (unless the game has the
    // line): it answers once it reads again, so an answer means the game is over for it, or
    // never started. The question waits in its line meanwhile, however long the game; it is
    // asked again only after kAskAgainMs in which nothing came from the line, in case the
    // question or its answer was lost.
    static constexpr uint64_t kAskAfterGameMs = 1000;
    static constexpr uint64_t kAskAgainMs = 2 * 60 * 1000;
    // Notices from others go on to the line only while less than this waits there.
    static constexpr size_t kNoticeWindow = 64 * 1024;

  protected:
    void handleOther(Message& message) override;
    void beforeOutput(uint64_t now_ms) override;

  private:
    void sendPacket(const RegPacket& packet);
    // One packed reply or notice, as a V2A; a match's start is followed to the client's link.
    void sendPacked(const uint8_t* bytes, int32_t length);
    // Sends an answer to the client's request, a packet's line form: at once, or behind the
    // notices waiting for the line when there are any.
    void reply(std::vector<uint8_t> bytes);
    // What the session's turn does that its line has not asked for, each row when it is due
    // (0: at once, UINT64_MAX: not now) and what is done then, in the order the turn does
    // them. beforeOutput() does each row that is due and dueMs() waits for the first: one
    // list, so that nothing the turn would do is slept through.
    struct Due {
        const char* what;
        uint64_t (RegistrySession::*due)() const;
        void (RegistrySession::*act)(uint64_t now_ms);
    };
    static const Due kDues[];
    uint64_t afterLogOnDue() const; // the kinds kept for the player's sign-on
    void sendAfterLogOn(uint64_t now_ms);
    uint64_t dropDue() const; // a line that has been served has all of it
    void dropServed(uint64_t now_ms);
    uint64_t startsDue() const; // starts that have reached the client's link since the last look
    void startsDelivered(uint64_t now_ms);
    uint64_t backDue() const; // the client back from its game, or its visit gone meanwhile
    void comeBack(uint64_t now_ms);
    uint64_t askDue() const; // the question after a game of any kind but 'N'
    void ask(uint64_t now_ms);
    uint64_t playDue() const; // requests to play the rooms granted
    void answerPlay(uint64_t now_ms);
    uint64_t noticesDue() const; // notices and held answers onto the line
    void tellNotices(uint64_t now_ms);
    // Answers a request to play that the rooms granted: at once, or behind the notices
    // waiting for the line when there are any.
    void tellToPlay();
    // Tells the client to play, and from then on waits for it to come back from its game.
    void startPlay();
    // True once the client is back from its game: the filler (its link's count of them), a
    // frame it sent once it had read that it is to play, or an answer to an enquiry.
    bool backFromGame() const;
    // When a client in a game of any kind but 'N' is next asked where it stands.
    uint64_t askDueMs() const;

    ServiceRegistry& m_registry;
    RegistryVisit m_visit;
    History<std::string> m_requests;
    History<std::string> m_records;
    int m_fillersAtPlay = 0;   // the link's count of fillers when play began
    uint64_t m_playMs = 0;     // when it was told to play
    uint64_t m_askedMs = 0;    // when the client's link was last asked where it stands, 0 not yet
    int m_answersAtAsk = -1;   // the link's count of answers when it was last asked; -1 not yet
    bool m_inGame = false;     // the client is in its game, as far as the service knows
    uint64_t m_attendedMs = 0; // attendedMs()
    struct Start {
        uint64_t frame; // its place among the link's numbered frames
        int32_t match;
    };
    std::deque<Start> m_starts; // starts sent, not yet with the client's link
    ServiceContent m_content;
    std::string m_dropName;             // the page or picture whose serving ends the line, or ""
    std::string m_dropAfter;            // the file inside the content folder that it names
    bool m_dropWhenIdle = false;        // it has been sent: drop once the client has all of it
    std::vector<uint16_t> m_afterLogOn; // kinds still to send once the player has signed on
    std::string m_fileBeforeAddress;    // a page or picture preceded by a file's piece, or ""
    std::string m_fileBeforeName;       // that file's name
};
