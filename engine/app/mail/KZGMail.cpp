/*
 * Keeps the mail objects in maps keyed by the identifiers the service itself hands out. Adding an
 * object numbers it and passes ownership to the map; lookups answer with a Ptr, and deletion goes
 * through the maps. One global pointer decides which service Get returns, and a service that is
 * destroyed withdraws itself from it.
 */
#include "app/mail/KZGMail.h"

#include "app/mail/KZGMailWin32.h"

namespace {

KZGMail* gPlatformMail = nullptr;

template <class T>
Ptr<T> FindIn(const Map<int32_t, Ptr<T>>& map, int32_t id)
{
    auto it = map.find(id);
    return it != map.end() ? it->second : Ptr<T>();
}

template <class T>
void DeleteAll(Map<int32_t, Ptr<T>>& map)
{
    // Taken out first: a destructor that looks the service up finds nothing half-deleted.
    Map<int32_t, Ptr<T>> taken;
    taken.swap(map);
    for (auto& [id, object] : taken)
        delete object.Get();
}

template <class T>
int32_t AddTo(Map<int32_t, Ptr<T>>& map, T* object, UID::Generator& numbers)
{
    if (object == nullptr)
        return UID::kInvalidUniqueID;
    // The number must be taken first, since it is the map key.
    object->TakeUniqueID(numbers);
    Ptr<T>& slot = map[object->miUniqueID];
    // After a wrap a number may come round again; the object it named goes.
    delete slot.Get();
    // For an unused number the slot starts out as an empty Ptr, and the delete above does nothing.
    slot = object;
    return object->miUniqueID;
}

} // namespace

KZGContact::KZGContact()
{
    mhProperties = mProperties.GetHandleToSelf();
}

KZGContact::~KZGContact()
{
    // Members die in reverse order of declaration, so mProperties goes before mhProperties; the
    // handle is emptied here while its set still exists.
    mhProperties = Handle<PropertySet>();
}

KZGMail* KZGMail::Get()
{
    return gPlatformMail != nullptr ? gPlatformMail : &KZGMailWin32::GetInstance();
}

void KZGMail::SetPlatformMail(KZGMail* mail)
{
    gPlatformMail = mail;
}

KZGMail::~KZGMail()
{
    ClearContacts();
    ClearAuthoredEmails();
    // Another service registered in the meantime stays in place.
    if (gPlatformMail == this)
        gPlatformMail = nullptr;
}

Ptr<KZGContact> KZGMail::GetContact(int32_t id) const
{
    return FindIn(mContacts, id);
}

Ptr<KZGAuthoredEmail> KZGMail::GetAuthoredEmail(int32_t id) const
{
    return FindIn(mAuthoredEmails, id);
}

void KZGMail::GetAllContactIDs(Set<int32_t>& out) const
{
    out.clear();
    for (const auto& [id, contact] : mContacts)
        out.insert(id);
}

bool KZGMail::DeleteAuthoredEmail(int32_t id)
{
    auto it = mAuthoredEmails.find(id);
    if (it == mAuthoredEmails.end())
        return false;
    // The pointer is saved because erasing destroys the Ptr; with the entry gone first, the
    // e-mail's destructor cannot find itself by its identifier.
    KZGAuthoredEmail* email = it->second.Get();
    mAuthoredEmails.erase(it);
    delete email;
    return true;
}

void KZGMail::ClearContacts()
{
    DeleteAll(mContacts);
}

void KZGMail::ClearAuthoredEmails()
{
    DeleteAll(mAuthoredEmails);
}

int32_t KZGMail::AddContact(KZGContact* contact)
{
    return AddTo(mContacts, contact, *this);
}

int32_t KZGMail::AddAuthoredEmail(KZGAuthoredEmail* email)
{
    return AddTo(mAuthoredEmails, email, *this);
}
