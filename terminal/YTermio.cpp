/*
 * Runs typed bytes through a small line discipline and queues traffic in both directions, so that
 * once a chunk is out the next one waits for a request. Typed data passes through Discipline into
 * DataIn's queue while its echo lands in DataOut's queue, which also takes the shell output. Each
 * Flush posts from its queue and sets fWaiting; ReqIn and ReqOut clear that flag and flush again.
 * The termios record in CtlOut is shared: DataIn reads its flags and control characters, DataOut
 * its output mapping.
 */
#include "YTermio.h"

#include "YLooper.h"
#include "TermData.h"
#include "YMessage.h"

#include <string>

#include <cstring>
#include <vector>

using namespace YTermioParts;

namespace {

const uint8 kEraseEcho = 0x88;
const uint8 kTabEcho = 0x89;

YMessage* DataMessage(const std::vector<uint8>& bytes)
{
    return make_term_data(bytes.data(), bytes.size());
}

// A control character of 0 is switched off: it never matches a byte.
inline bool Is(uint8 byte, uint8 control)
{
    return control != 0 && byte == control;
}

}   // namespace

// ---- DataIn: typed input towards the shell

DataIn::DataIn(YTermio* owner, const RNode& node)
    : RNodeHandler(node),
      fTermio(owner)
{
}

void DataIn::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        fNode.Close();
        return;
    }
    std::string data;
    if (find_term_data(message, &data)) {
        for (char byte : data)
            Discipline(uint8(byte));
    }
    fDataPending = true;
    // Flushes the input first, then the echo that Discipline left in DataOut's queue. Without the
    // second call the echo would sit there until more shell output or a view request came.
    Flush();
    fTermio->DataOut.Flush();
}

void DataIn::Echo(uint8 byte)
{
    if (fTermio->CtlOut.fTermios.c_lflag & PTY_ECHO)
        fTermio->DataOut.Put(byte);
}

// The first matching test consumes the byte, so order matters. Signal characters need only
// PTY_ISIG, the editing ones need PTY_ICANON. Under the initial all-zero flags no test matches and
// the byte is queued as typed, without echo.
void DataIn::Discipline(uint8 byte)
{
    const pty_termios& record = fTermio->CtlOut.fTermios;
    uint32 local = record.c_lflag;
    const uint8* cc = record.c_cc;
    if ((local & PTY_ISIG) && Is(byte, cc[PTY_VINTR])) {
        // Input not yet posted is dropped along with the signal, so no half-typed line follows it.
        fQueue.Clear();
        fTermio->CtlIn.fNode.PostMessage('sig2');
        return;
    }
    if ((local & PTY_ISIG) && Is(byte, cc[PTY_VQUIT])) {
        fQueue.Clear();
        fTermio->CtlIn.fNode.PostMessage('sig3');
        return;
    }
    bool canonical = local & PTY_ICANON;
    if (canonical && Is(byte, cc[PTY_VKILL])) {
        // Takes bytes off the end until a line end or an empty queue (a negative result). With
        // "ls\nab" queued, b and a go, each with one erase echo, and the '\n' is put back, leaving
        // the finished line "ls\n".
        for (int32 last; (last = fQueue.TakeLast()) >= 0;) {
            if (last == '\n') {
                fQueue.Put(uint8(last));
                break;
            }
            Echo(kEraseEcho);
        }
        return;
    }
    if (canonical && Is(byte, cc[PTY_VERASE])) {
        int32 last = fQueue.TakeLast();
        if (last == '\n')
            fQueue.Put(uint8(last));   // nothing is erased across a line end
        else if (last >= 0)
            Echo(kEraseEcho);
        return;
    }
    if (canonical && Is(byte, cc[PTY_VEOF])) {
        // Queued without echo: the byte stays in the queue as a marker that Flush looks for and
        // strips.
        fQueue.Put(byte);
        return;
    }
    if (canonical && byte == 0x09) {
        Echo(kTabEcho);
        fQueue.Put(byte);
        return;
    }
    // Mapped before echo and queueing, so that Enter is echoed as a line end and completes a line
    // for the canonical branch of Flush.
    if (byte == 0x0D && (record.c_iflag & PTY_ICRNL))
        byte = 0x0A;
    Echo(byte);
    fQueue.Put(byte);
}

// Posts at most one message per call, and none while the previous one is unanswered. What stays
// queued goes out on later calls, from new input or from ReqOut.
void DataIn::Flush()
{
    if (fWaiting || fQueue.IsEmpty())
        return;
    std::vector<uint8> bytes;
    const pty_termios& record = fTermio->CtlOut.fTermios;
    if (record.c_lflag & PTY_ICANON) {
        // One line (or what comes before an end-of-file character) at a time.
        uint32 count = fQueue.Count();
        const uint8* content = fQueue.ReadBlock(count);
        if (content == nullptr)
            return;
        uint32 end = 0;
        bool found = false;
        bool endOfFile = false;
        for (; end < count; end++) {
            if (content[end] == '\n') {
                found = true;
                end++;
                break;
            }
            if (Is(content[end], record.c_cc[PTY_VEOF])) {
                found = true;
                endOfFile = true;
                break;
            }
        }
        if (!found) {
            // No complete line yet: everything goes back, so erase and kill can still reach it.
            fQueue.Unget(count);
            return;
        }
        bytes.assign(content, content + end);
        // The end-of-file character is consumed but not sent. For "ab", 0x04, "c" the count is 4
        // and end is 2: "ab" is posted, 3 bytes are consumed and 1 goes back. If the character
        // comes first, end is 0 and an empty data message is posted.
        uint32 consumed = end + (endOfFile ? 1 : 0);
        fQueue.Unget(count - consumed);
    } else {
        uint32 count = fQueue.Count();
        const uint8* content = fQueue.ReadBlock(count);
        if (content == nullptr)
            return;
        bytes.assign(content, content + count);
    }
    fNode.PostMessage(DataMessage(bytes));
    fWaiting = true;
}

// ---- DataOut: shell output towards the view

DataOut::DataOut(YTermio* owner, const RNode& node)
    : RNodeHandler(node),
      fTermio(owner)
{
}

void DataOut::Put(uint8 byte)
{
    // Done on entry to the queue, so a later change of PTY_ONLCR leaves queued bytes as they are.
    if (byte == '\n' && (fTermio->CtlOut.fTermios.c_oflag & PTY_ONLCR))
        fQueue.Put(uint8('\r'));
    fQueue.Put(byte);
}

void DataOut::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        fNode.Close();
        return;
    }
    std::string data;
    if (find_term_data(message, &data)) {
        for (char byte : data)
            Put(uint8(byte));
    }
    fDataPending = true;
    Flush();
}

void DataOut::Flush()
{
    if (fWaiting)
        return;
    // Only shell output sets fDataPending, so flushing mere echo asks the shell for nothing. The
    // test comes before the empty-queue return, so a chunk without bytes is still answered.
    if (fDataPending) {
        // The shell's reader works one chunk ahead of the view.
        fTermio->ReqIn.fNode.PostMessage(uint32(0));
        fDataPending = false;
    }
    uint32 count = fQueue.Count();
    if (count == 0)
        return;
    const uint8* content = fQueue.ReadBlock(count);
    if (content == nullptr)
        return;
    fNode.PostMessage(DataMessage(std::vector<uint8>(content, content + count)));
    fWaiting = true;
}

// ---- requests

ReqIn::ReqIn(YTermio* owner, const RNode& node)
    : RNodeHandler(node),
      fTermio(owner)
{
}

void ReqIn::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        fNode.Close();
        return;
    }
    // The request's content is not read: any message but the end of input allows one more chunk.
    fTermio->DataOut.fWaiting = false;
    fTermio->DataOut.Flush();
}

ReqOut::ReqOut(YTermio* owner, const RNode& node)
    : RNodeHandler(node),
      fTermio(owner)
{
}

void ReqOut::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        fNode.Close();
        return;
    }
    // Counterpart of ReqIn for typed input: the shell's request releases the next line or block.
    fTermio->DataIn.fWaiting = false;
    fTermio->DataIn.Flush();
}

// ---- control

CtlIn::CtlIn(const RNode& node)
    : RNodeHandler(node)
{
}

void CtlIn::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        fNode.Close();
        return;
    }
    fNode.PostMessage(new YMessage(*message));
}

CtlOut::CtlOut(YTermio* owner, const RNode& node)
    : RNodeHandler(node),
      fTermio(owner)
{
    // Zero flags make the record raw. The control characters below take effect only once 'seta'
    // turns on PTY_ISIG or PTY_ICANON, and entries left at 0 match nothing.
    memset(&fTermios, 0, sizeof(fTermios));
    fTermios.c_cflag = 0x4AE;
    fTermios.c_cc[PTY_VINTR] = 0x03;
    fTermios.c_cc[PTY_VQUIT] = 0x1C;
    fTermios.c_cc[PTY_VERASE] = 0x08;
    fTermios.c_cc[PTY_VKILL] = 0x15;
    fTermios.c_cc[PTY_VEOF] = 0x04;
}

void CtlOut::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case RNODE_END_OF_INPUT:
        fNode.Close();
        return;
    case 'geta': {
        YMessage* reply = new YMessage('geta');
        add_term_data(reply, &fTermios, sizeof(fTermios));
        // Replies leave through CtlIn's node, which leads to the shell; CtlOut's own node leads to
        // the view.
        fTermio->CtlIn.fNode.PostMessage(reply);
        return;
    }
    case 'seta': {
        std::string data;
        // A record of another size is ignored here, but the message is still passed back to the
        // shell.
        if (find_term_data(message, &data) && data.size() == sizeof(fTermios))
            memcpy(&fTermios, data.data(), sizeof(fTermios));
        fTermio->CtlIn.fNode.PostMessage(new YMessage(*message));
        return;
    }
    case 'Gr&c':
        fNode.PostMessage('Gr&c');
        return;
    case 'pref':
        fNode.PostMessage(new YMessage(*message));
        return;
    default:
        return;
    }
}

// ---- the aggregate

YTermio::YTermio(const RNode& dataIn, const RNode& dataOut, const RNode& reqIn,
    const RNode& reqOut, const RNode& ctlIn, const RNode& ctlOut)
    : DataIn(this, dataIn),
      DataOut(this, dataOut),
      ReqIn(this, reqIn),
      ReqOut(this, reqOut),
      CtlIn(ctlIn),
      CtlOut(this, ctlOut)
{
    // Bound only after all six members are built, since a handler uses its siblings through
    // fTermio as soon as a message arrives.
    DataIn.fNode.Bind(&DataIn, "YTermio::DataIn");
    DataOut.fNode.Bind(&DataOut, "YTermio::DataOut");
    ReqIn.fNode.Bind(&ReqIn, "YTermio::ReqIn");
    ReqOut.fNode.Bind(&ReqOut, "YTermio::ReqOut");
    CtlIn.fNode.Bind(&CtlIn, "YTermio::CtlIn");
    CtlOut.fNode.Bind(&CtlOut, "YTermio::CtlOut");
}

YTermio::~YTermio()
{
    // The handlers live in the shared looper; take them out before they go.
    YLooper* shared = RNodeManager::Looper();
    // Holding the looper's lock keeps the handlers from running while they are removed. The
    // members are destroyed after this body, so none is still attached by then.
    if (shared->Lock()) {
        YHandler* parts[] = {&DataIn, &DataOut, &ReqIn, &ReqOut, &CtlIn, &CtlOut};
        for (YHandler* part : parts) {
            if (part->Looper() == shared)
                shared->RemoveHandler(part);
        }
        shared->Unlock();
    }
}
