#pragma once
// The names a product is known by in LV2 hosts and saved sessions, made
// from its effect name with the spaces left out: "RuvoTransientShaper"
// gives the mono bundle's names, "RuvoTransientShaper Stereo" the stereo
// bundle's. They are part of every saved session and preset: never change
// them.

#include <string>

struct LV2Names {
  std::string plugin;         // the plug-in's URI
  std::string ui;             // its editor's URI
  std::string state;          // the state property: parameter state and bypass word
  std::string preset_prefix;  // a preset's URI is this and its slug
  std::string bundle;         // the bundle folder
  std::string binary;         // the DSP module
  std::string ui_binary;      // the UI module
  std::string description;    // the Turtle file describing the plug-in
};

LV2Names LV2NamesFor(const std::string& effect_name);

// The names of the product this module makes (MakePlugIdentity), made once.
const LV2Names& ProductLV2Names();
