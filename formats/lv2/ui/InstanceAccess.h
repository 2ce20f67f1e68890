#pragma once
// The plug-in instance a host hands to the UI through the instance-access
// feature: the DSP module's object in the same process, built from the same
// sources as this module.

class IPlugBase;

// The plug-in base of the DSP module's handle (what its instantiate made).
IPlugBase* PlugOfInstance(void* lv2_handle);
