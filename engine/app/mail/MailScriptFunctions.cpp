// The mail script functions: sessions, contacts, composing and sending e-mails, and the e-mails
// of the inbox and the outbox, each a thin layer over the one mail service (KZGMail::Get).
// Mailboxes and address types cross as names, matched without regard to case; identifiers as
// numbers truncated to integers. No function reports an error: unknown names and identifiers
// give the fallback answers (nil, the empty text, 0 or false).
#include "app/mail/KZGMail.h"
#include "foundation/DCArray.h"
#include "foundation/String.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include <lua.h>
}

namespace {

constexpr int32_t kUnlisted = -1;

int32_t FindName(lua_State* L, int index, const char* const* names, int32_t count)
{
    if (lua_type(L, index) != LUA_TSTRING)
        return kUnlisted;
    const String name = ScriptTextArg(L, index);
    for (int32_t i = 0; i < count; ++i)
        if (name.EqualsNoCase(names[i]))
            return i;
    return kUnlisted;
}

int32_t ParseMailboxName(lua_State* L, int index)
{
    static const char* const kNames[] = {"inbox", "outbox"};
    return FindName(L, index, kNames, 2);
}

int32_t ParseMailAddressType(lua_State* L, int index)
{
    static const char* const kNames[] = {"public_email", "console_email", "console_app"};
    return FindName(L, index, kNames, 3);
}

KZGMail& Mail() { return *KZGMail::Get(); }

// A new table of the values at 1, 2, 3 ...
template <class Container>
int PushList(lua_State* L, const Container& values)
{
    lua_settop(L, 0);
    lua_newtable(L);
    int key = 1;
    for (int32_t value : values) {
        lua_pushnumber(L, key++);
        lua_pushnumber(L, value);
        lua_settable(L, -3);
    }
    return 1;
}

// ---- Sessions, sending and contacts ----

// MailInit() → nothing; starts the mail service.
int luaMailInit(lua_State* L)
{
    Mail().Init();
    return ScriptReturnNothing(L);
}

// MailBeginSession() → true when a mail session began.
int luaMailBeginSession(lua_State* L) { return ScriptReturnBool(L, Mail().BeginSession()); }
// MailEndSession() → true when the session ended.
int luaMailEndSession(lua_State* L) { return ScriptReturnBool(L, Mail().EndSession()); }
// MailSendAllEmails() → the number of e-mails sent.
int luaMailSendAllEmails(lua_State* L) { return ScriptReturnNumber(L, Mail().SendAllEmails()); }

// MailGetAllContactIDs() → a table of every contact id.
int luaMailGetAllContactIDs(lua_State* L)
{
    Set<int32_t> ids;
    Mail().GetAllContactIDs(ids);
    return PushList(L, ids);
}

// MailGetContactName(contact id) → the contact's name; "" for an unknown id.
int luaMailGetContactName(lua_State* L)
{
    const Ptr<KZGContact> contact = Mail().GetContact(ScriptIntArg(L, 1));
    return ScriptReturnText(L, contact ? contact->GetName() : String());
}

// MailGetContactProps(contact id) → the contact's property set; nil for an unknown id.
int luaMailGetContactProps(lua_State* L)
{
    const Ptr<KZGContact> contact = Mail().GetContact(ScriptIntArg(L, 1));
    lua_settop(L, 0);
    if (!contact) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushHandle(L, contact->mhProperties);
}

// MailGetContactAddressType(contact id) → "public" or "console"; nil for an unknown id.
int luaMailGetContactAddressType(lua_State* L)
{
    const Ptr<KZGContact> contact = Mail().GetContact(ScriptIntArg(L, 1));
    if (contact && contact->mAddressKind == 0)
        return ScriptReturnText(L, String("public"));
    if (contact && contact->mAddressKind == 1)
        return ScriptReturnText(L, String("console"));
    return ScriptReturnNil(L);
}

// ---- Composing ----

// MailCreateEmail(address type "public_email", "console_email" or "console_app") → the new e-mail's
// id; nil for another type.
int luaMailCreateEmail(lua_State* L)
{
    const int32_t type = ParseMailAddressType(L, 1);
    if (type == kUnlisted)
        return ScriptReturnNil(L);
    return ScriptReturnNumber(L, Mail().CreateEmail(type));
}

// MailSetEmailSubject(email id, subject) → true when the e-mail exists.
int luaMailSetEmailSubject(lua_State* L)
{
    const Ptr<KZGAuthoredEmail> email = Mail().GetAuthoredEmail(ScriptIntArg(L, 1));
    if (email)
        email->SetSubject(ScriptTextArg(L, 2));
    return ScriptReturnBool(L, bool(email));
}

// MailSetEmailText(email id, text) → true when the e-mail exists.
int luaMailSetEmailText(lua_State* L)
{
    const Ptr<KZGAuthoredEmail> email = Mail().GetAuthoredEmail(ScriptIntArg(L, 1));
    if (email)
        email->SetText(ScriptTextArg(L, 2));
    return ScriptReturnBool(L, bool(email));
}

// MailAddEmailRecipient(email id, contact id) → true when the recipient was added.
int luaMailAddEmailRecipient(lua_State* L)
{
    const Ptr<KZGAuthoredEmail> email = Mail().GetAuthoredEmail(ScriptIntArg(L, 1));
    const Ptr<KZGContact> contact = Mail().GetContact(ScriptIntArg(L, 2));
    return ScriptReturnBool(L, email && contact && email->AddRecipient(contact));
}

// MailAddEmailFileAttachment(email id, file path or resource) → true when the attachment was added.
int luaMailAddEmailFileAttachment(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    String path;
    HandleBase resource;
    if (lua_isstring(L, 2))
        path = ScriptTextArg(L, 2);
    else
        resource = ScriptManager::ToResourceHandle(L, 2);
    bool result = false;
    if (const Ptr<KZGAuthoredEmail> email = Mail().GetAuthoredEmail(id)) {
        if (!path.Empty())
            result = email->AddFileAttachment(path);
        else if (!resource.IsEmpty() && resource.GetHandleObjectPointer() != nullptr)
            result = email->AddResourceAttachment(resource);
    }
    return ScriptReturnBool(L, result);
}

// MailCanBeSent(email id) → true when the e-mail can be sent.
int luaMailCanBeSent(lua_State* L)
{
    const Ptr<KZGAuthoredEmail> email = Mail().GetAuthoredEmail(ScriptIntArg(L, 1));
    return ScriptReturnBool(L, email && email->CanBeSent());
}

// ---- Mailboxes ----

// MailCheckMailboxEmail(mailbox "inbox" or "outbox") → nothing; fetches the mailbox's e-mails.
int luaMailCheckMailboxEmail(lua_State* L)
{
    const int32_t mailbox = ParseMailboxName(L, 1);
    if (mailbox != kUnlisted)
        Mail().CheckMailbox(mailbox);
    return ScriptReturnNothing(L);
}

// The mailbox, the address-type filter (-1: none) and the flag of the two listing functions.
struct MailboxQuery {
    int32_t mMailbox = kUnlisted;
    int32_t mFilter = kUnlisted;
    bool mbFlag = true;
};

MailboxQuery ReadMailboxQuery(lua_State* L)
{
    const int count = lua_gettop(L);
    MailboxQuery query;
    query.mMailbox = ParseMailboxName(L, 1);
    query.mbFlag = count == 3 ? lua_toboolean(L, 3) != 0 : true;
    query.mFilter = count == 2 || count == 3 ? ParseMailAddressType(L, 2) : kUnlisted;
    return query;
}

// MailGetNumMailboxEmails(mailbox [, address type [, flag = true]]) → the number of e-mails in the
// mailbox; 0 for an unknown mailbox.
int luaMailGetNumMailboxEmails(lua_State* L)
{
    const MailboxQuery q = ReadMailboxQuery(L);
    if (q.mMailbox == kUnlisted)
        return ScriptReturnNumber(L, 0);
    return ScriptReturnNumber(L, Mail().GetNumMailboxEmails(q.mMailbox, q.mFilter, q.mbFlag));
}

// MailGetMailboxEmailIDs(mailbox [, address type [, flag = true]]) → a table of the e-mails' ids;
// nil for an unknown mailbox.
int luaMailGetMailboxEmailIDs(lua_State* L)
{
    const MailboxQuery q = ReadMailboxQuery(L);
    if (q.mMailbox == kUnlisted)
        return ScriptReturnNil(L);
    DCArray<int32_t> ids;
    const int32_t count = Mail().GetMailboxEmailIDs(ids, q.mMailbox, q.mFilter, q.mbFlag);
    // The service's count never reaches past what it filled.
    DCArray<int32_t> listed;
    for (int32_t i = 0; i < count && i < ids.GetSize(); ++i)
        listed.AppendElement(ids[i]);
    return PushList(L, listed);
}

Ptr<KZGMailboxEmail> FindMailboxEmail(lua_State* L)
{
    const int32_t mailbox = ParseMailboxName(L, 1);
    Ptr<KZGMailboxEmail> email;
    if (mailbox != kUnlisted)
        Mail().GetMailboxEmail(email, mailbox, ScriptIntArg(L, 2));
    return email;
}

// MailGetMailboxEmailSubject(mailbox, email id) → the subject; "" when there is no such e-mail.
int luaMailGetMailboxEmailSubject(lua_State* L)
{
    const Ptr<KZGMailboxEmail> email = FindMailboxEmail(L);
    return ScriptReturnText(L, email ? email->GetSubject() : String());
}

// MailGetMailboxEmailText(mailbox, email id) → the text; "" when there is no such e-mail.
int luaMailGetMailboxEmailText(lua_State* L)
{
    const Ptr<KZGMailboxEmail> email = FindMailboxEmail(L);
    return ScriptReturnText(L, email ? email->GetText() : String());
}

// MailGetMailboxEmailNumAttachments(mailbox, email id) → the number of attachments; 0 when there is
// no such e-mail.
int luaMailGetMailboxEmailNumAttachments(lua_State* L)
{
    const Ptr<KZGMailboxEmail> email = FindMailboxEmail(L);
    return ScriptReturnNumber(L, email ? email->GetNumAttachments() : 0);
}

// MailSaveMailboxEmailAttachmentAs(mailbox, email id, attachment index, file name) → true when the
// attachment was saved.
int luaMailSaveMailboxEmailAttachmentAs(lua_State* L)
{
    const Ptr<KZGMailboxEmail> email = FindMailboxEmail(L);
    const bool saved = email && email->SaveAttachmentAs(ScriptIntArg(L, 3), ScriptTextArg(L, 4));
    return ScriptReturnBool(L, saved);
}

// MailDeleteMailboxEmail(mailbox, email id) → true when the e-mail was deleted.
int luaMailDeleteMailboxEmail(lua_State* L)
{
    const int32_t mailbox = ParseMailboxName(L, 1);
    const bool deleted = mailbox != kUnlisted && Mail().DeleteMailboxEmail(mailbox, ScriptIntArg(L, 2));
    return ScriptReturnBool(L, deleted);
}

ScriptFunctionGroup sMailGroup;
ScriptRegistration sMailInit(sMailGroup, luaMailInit, "MailInit");
ScriptRegistration sMailBeginSession(sMailGroup, luaMailBeginSession, "MailBeginSession");
ScriptRegistration sMailEndSession(sMailGroup, luaMailEndSession, "MailEndSession");
ScriptRegistration sMailSendAllEmails(sMailGroup, luaMailSendAllEmails, "MailSendAllEmails");
ScriptRegistration sMailGetAllContactIDs(sMailGroup, luaMailGetAllContactIDs, "MailGetAllContactIDs");
ScriptRegistration sMailGetContactName(sMailGroup, luaMailGetContactName, "MailGetContactName");
ScriptRegistration sMailGetContactProps(sMailGroup, luaMailGetContactProps, "MailGetContactProps");
ScriptRegistration sMailGetContactAddressType(sMailGroup, luaMailGetContactAddressType, "MailGetContactAddressType");
ScriptRegistration sMailCreateEmail(sMailGroup, luaMailCreateEmail, "MailCreateEmail");
ScriptRegistration sMailSetEmailSubject(sMailGroup, luaMailSetEmailSubject, "MailSetEmailSubject");
ScriptRegistration sMailSetEmailText(sMailGroup, luaMailSetEmailText, "MailSetEmailText");
ScriptRegistration sMailAddEmailRecipient(sMailGroup, luaMailAddEmailRecipient, "MailAddEmailRecipient");
ScriptRegistration sMailAddEmailFileAttachment(sMailGroup, luaMailAddEmailFileAttachment, "MailAddEmailFileAttachment");
ScriptRegistration sMailCanBeSent(sMailGroup, luaMailCanBeSent, "MailCanBeSent");
ScriptRegistration sMailCheckMailboxEmail(sMailGroup, luaMailCheckMailboxEmail, "MailCheckMailboxEmail");
ScriptRegistration sMailGetNumMailboxEmails(sMailGroup, luaMailGetNumMailboxEmails, "MailGetNumMailboxEmails");
ScriptRegistration sMailGetMailboxEmailIDs(sMailGroup, luaMailGetMailboxEmailIDs, "MailGetMailboxEmailIDs");
ScriptRegistration sMailGetMailboxEmailSubject(sMailGroup, luaMailGetMailboxEmailSubject, "MailGetMailboxEmailSubject");
ScriptRegistration sMailGetMailboxEmailText(sMailGroup, luaMailGetMailboxEmailText, "MailGetMailboxEmailText");
ScriptRegistration sMailGetMailboxEmailNumAttachments(sMailGroup, luaMailGetMailboxEmailNumAttachments,
                                                      "MailGetMailboxEmailNumAttachments");
ScriptRegistration sMailSaveMailboxEmailAttachmentAs(sMailGroup, luaMailSaveMailboxEmailAttachmentAs,
                                                     "MailSaveMailboxEmailAttachmentAs");
ScriptRegistration sMailDeleteMailboxEmail(sMailGroup, luaMailDeleteMailboxEmail, "MailDeleteMailboxEmail");

}  // namespace
