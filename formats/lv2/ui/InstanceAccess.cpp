// Apart from the UI's own plug-in base: both headers name their instance
// info alike.
#include "formats/lv2/ui/InstanceAccess.h"

#include "formats/lv2/IPlugLV2.h"

IPlugBase* PlugOfInstance(void* lv2_handle) { return static_cast<IPlugLV2*>(lv2_handle); }
