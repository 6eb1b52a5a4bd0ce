#pragma once
// Plugs property sets into the script links: script tables of property-set resources read and
// write the sets' keys as fields. Script manager start-up (and tests that use real sets) call it.

namespace ScriptPropertyLinks {

void Install();

} // namespace ScriptPropertyLinks
