// The MIME calls that the registrar serves: typing files, the supporting
// applications of a type, and the notices of changed supported types and
// extensions.

#include "MimeRegistrar.h"

#include "Entry.h"
#include "Mime.h"
#include "MimeType.h"
#include "MimeUpdateList.h"
#include "Path.h"
#include "RegistrarLink.h"

#include <RegistrarDefs.h>
#include <YMessage.h>
#include <ground/Kernel.h>

#include <cstring>

namespace {

// Posts a request to the registrar, from any team but the registrar's own
// (which keeps its table itself).
void tell_registrar(YMessage* request)
{
    YMessenger registrar = registrar_link::registrar();
    // Without a registrar the notice is dropped silently. The functions that call this return
    // nothing, so a database change is not reported as failed because the registrar missed it.
    if (registrar.Port() < 0 || registrar.Team() == current_team())
        return;
    registrar.SendMessage(request, (YHandler*)nullptr, 1000000);
}

// Y_OK means only that a reply of the right kind arrived. The outcome inside it is separate, and
// callers that need it read it with answer_error.
status_t ask_mime(YMessage* request, YMessage* reply)
{
    status_t status = registrar_link::ask(request, reply);
    if (status != Y_OK)
        return status;
    if (reply->what != MIME_REPLY)
        return Y_BAD_REPLY;
    return Y_OK;
}

// All three flags are added even when false, so synchronous, asynchronous and list requests have
// the same fields; callers add the path or paths.
YMessage update_request(bool recursive, bool force, bool appMetaMime)
{
    YMessage request(MIME_UPDATE);
    request.AddBool("recurse", recursive);
    request.AddBool("force", force);
    request.AddBool("app_meta_mime", appMetaMime);
    return request;
}

// Asks for the update and waits until it is done; the work stops when
// `hangup` goes (deleted by the caller, or with this team), or this call's
// own semaphore when there is none.
status_t ask_update(YMessage* request, sem_id hangup, YMessage* reply)
{
    sem_id own = -1;
    // A negative id stands for no semaphore, so one is made for this call alone. If that fails,
    // its error is returned and nothing is sent.
    if (hangup < 0) {
        own = create_sem(0, "mime update hang-up");
        if (own < 0)
            return own;
        hangup = own;
    }
    request->AddInt32("hangup_sem", hangup);
    status_t status = ask_mime(request, reply);
    // Only the semaphore made here is deleted, and only after the reply is in, because its
    // disappearance would stop the work. The caller's own semaphore stays the caller's to delete.
    if (own >= 0)
        delete_sem(own);
    return status;
}

status_t update(const char* path, bool recursive, bool synchronous, bool force, bool appMetaMime,
    sem_id hangup)
{
    if (!registrar_link::registrar_running())
        return Y_NO_INIT;
    YMessage request = update_request(recursive, force, appMetaMime);
    // No path means the whole update, marked by "all" in place of a "path" field.
    if (path == nullptr) {
        request.AddBool("all", true);
    } else {
        YPath full(path);
        if (full.InitCheck() != Y_OK)
            return full.InitCheck();
        request.AddString("path", full.Path());
    }
    // Without waiting, the result tells only whether the request was sent, not how the update
    // went. The hangup semaphore is not part of such a request.
    if (!synchronous)
        return registrar_link::registrar().SendMessage(&request, (YHandler*)nullptr);
    YMessage reply;
    status_t status = ask_update(&request, hangup, &reply);
    if (status != Y_OK)
        return status;
    return registrar_link::answer_error(reply, Y_BAD_REPLY);
}

}   // namespace

namespace storage::mime_registrar {

void supported_types_changed(const char* signature, const YMessage* types)
{
    if (signature == nullptr)
        return;
    YMessage request(MIME_SET_SUPPORTED_TYPES);
    request.AddString("sig", signature);
    // Null types mean the list was removed, and the registrar sees that as a missing "new" field.
    if (types != nullptr)
        request.AddMessage("new", types);
    request.AddBool("force", true);
    tell_registrar(&request);
}

// Either side may be null: no "old" when the type had no readable extensions before, no "new" when
// they are being removed.
void extensions_changed(const char* type, const YMessage* oldExtensions, const YMessage* newExtensions)
{
    if (type == nullptr)
        return;
    YMessage request(MIME_SET_EXTENSIONS);
    request.AddString("type", type);
    if (oldExtensions != nullptr)
        request.AddMessage("old", oldExtensions);
    if (newExtensions != nullptr)
        request.AddMessage("new", newExtensions);
    tell_registrar(&request);
}

}   // namespace storage::mime_registrar

status_t YMimeType::GuessMimeType(const char* path, YMimeType* type)
{
    if (path == nullptr || type == nullptr)
        return Y_BAD_VALUE;
    YPath full(path);
    if (full.InitCheck() != Y_OK)
        return full.InitCheck();
    YMessage request(MIME_GUESS_TYPE);
    request.AddString("path", full.Path());
    YMessage reply;
    status_t status = ask_mime(&request, &reply);
    if (status != Y_OK)
        return status;
    // The reply carries its own error, which must be checked before the "type" field is looked
    // for.
    status = registrar_link::answer_error(reply, Y_BAD_REPLY);
    if (status != Y_OK)
        return status;
    const char* found;
    status = reply.FindString("type", &found);
    if (status != Y_OK)
        return status;
    // The type is touched only here, so it keeps its earlier value through all the failures above.
    // A string that is no valid MIME type ends as Y_BAD_VALUE from SetTo.
    return type->SetTo(found);
}

status_t YMimeType::GuessMimeType(const entry_ref* ref, YMimeType* type)
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    YPath path(ref);
    if (path.InitCheck() != Y_OK)
        return path.InitCheck();
    return GuessMimeType(path.Path(), type);
}

status_t YMimeType::GetSupportingApps(YMessage* signatures) const
{
    if (signatures == nullptr)
        return Y_BAD_VALUE;
    // Type() is null for an invalid object, so this check must come before it is put into the
    // request.
    if (!IsValid())
        return Y_NO_INIT;
    YMessage request(MIME_SUPPORTING_APPS);
    request.AddString("type", Type());
    YMessage reply;
    status_t status = ask_mime(&request, &reply);
    if (status != Y_OK)
        return status;
    *signatures = reply;
    // The whole reply is handed over, and clearing its code keeps the registrar's MIME_REPLY from
    // showing in the caller's message.
    signatures->what = 0;
    return Y_OK;
}

// The -1 means no hang-up semaphore; a synchronous call then gets one of its own in ask_update.
status_t update_mime_info(const char* path, bool recursive, bool synchronous, bool force)
{
    return update(path, recursive, synchronous, force, false, -1);
}

status_t update_mime_info_etc(const char* path, bool recursive, bool synchronous, bool force,
    sem_id hangup)
{
    // A negative id has to be refused here, since further down it would be taken to mean that no
    // semaphore was given.
    if (hangup < 0)
        return Y_BAD_SEM_ID;
    return update(path, recursive, synchronous, force, false, hangup);
}

status_t create_app_meta_mime(const char* path, bool recursive, bool synchronous, bool force)
{
    return update(path, recursive, synchronous, force, true, -1);
}

// The return value speaks for the request as a whole, and results has one status per path in the
// order of paths. Results mean something only when Y_OK is returned, as an early failure leaves
// the starting values in place.
status_t update_mime_info_list(const std::vector<std::string>& paths, bool appMetaMime, bool force,
    std::vector<status_t>* results)
{
    results->assign(paths.size(), Y_OK);
    if (!registrar_link::registrar_running())
        return Y_NO_INIT;
    YMessage request = update_request(false, force, appMetaMime);
    // The request's paths, each with its place in `paths`.
    std::vector<size_t> sent;
    for (size_t i = 0; i < paths.size(); i++) {
        YPath full(paths[i].c_str());
        (*results)[i] = full.InitCheck();
        if ((*results)[i] == Y_OK) {
            request.AddString("path", full.Path());
            sent.push_back(i);
        }
    }
    // When no path could be resolved there is nothing to ask, and the reasons are already in
    // results.
    if (sent.empty())
        return Y_OK;
    YMessage reply;
    status_t status = ask_update(&request, -1, &reply);
    if (status != Y_OK)
        return status;
    // A registrar that gives no status per path gives one for them all.
    status_t all = registrar_link::answer_error(reply, Y_BAD_REPLY);
    // The reply's k-th error belongs to the k-th path sent, not the k-th path given. With three
    // paths of which the second is bad, sent is {0, 2}, so error 1 goes to results[2] and
    // results[1] keeps its YPath status.
    for (size_t k = 0; k < sent.size(); k++) {
        int32 each;
        (*results)[sent[k]] = reply.FindInt32("errors", (int32)k, &each) == Y_OK ? each : all;
    }
    return Y_OK;
}
