// lv2-turtle BUNDLE_DIR [--without-ui]: writes the bundle's Turtle
// (manifest.ttl, the plug-in description and presets.ttl) from an instance
// of the effect, so ports, ranges and presets are the plug-in's own
// parameters and presets. --without-ui leaves the UI module out.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include "formats/lv2/LV2Ports.h"
#include "formats/lv2/LV2Uris.h"
#include "formats/lv2/RuvoPlugAdapter.h"
#include "formats/vst3/Vst3State.h"

namespace {

// Turtle prefixes hold only within their own file, so each of the three generated files starts
// with this whole block. A prefix used further down has to be declared here.
const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// The generator only needs the URIDs to exist.
LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri) {
  // The handle is the vector main put into the map. A URID is the string's position plus one,
  // because 0 means "no URID" in LV2: the first URI gets 1, and asking for it again gives 1 again.
  auto* uris = static_cast<std::vector<std::string>*>(handle);
  for (size_t i = 0; i < uris->size(); ++i)
    if ((*uris)[i] == uri) return static_cast<LV2_URID>(i + 1);
  uris->push_back(uri);
  return static_cast<LV2_URID>(uris->size());
}

// The shortest decimal that reads back as the same double, always with a
// decimal point so Turtle types it as a number with a fraction.
std::string Number(double v) {
  char text[64];
  // Without a precision argument to_chars picks the shortest exact digits. Fixed notation keeps an
  // exponent out, which Turtle would read as another number type. 20 comes out as "20" and leaves
  // as "20.0"; 0.5 stays "0.5".
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
  std::string s(text, end);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// "Attack Ratio" -> "attack_ratio", "Dry/Wet" -> "dry_wet".
std::string Symbol(const std::string& name) {
  std::string s;
  for (char c : name) {
    // The ranges are spelled out so that the result doesn't depend on the locale. A run of other
    // characters gives one underscore, and none is left at either end: "Gain (dB)" becomes
    // "gain_db".
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum)
      s += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    else if (!s.empty() && s.back() != '_')
      s += '_';
  }
  while (!s.empty() && s.back() == '_') s.pop_back();
  return s;
}

// Null means that ControlPort writes no unit at all; the label has to match exactly.
const char* UnitFor(const std::string& label) {
  if (label == "ms") return "units:ms";
  if (label == "%") return "units:pc";
  if (label == "dB") return "units:db";
  return nullptr;
}

std::string Base64(const uint8_t* data, size_t size) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < size; i += 3) {
    // Three bytes make a 24-bit word that is written as four 6-bit digits. Bytes past the end
    // count as zero, and their digits become '='. The single byte 0x01 gives the word 0x010000, so
    // the digits 0 and 16, and the text "AQ==".
    const uint32_t b0 = data[i], b1 = i + 1 < size ? data[i + 1] : 0, b2 = i + 2 < size ? data[i + 2] : 0;
    const uint32_t word = (b0 << 16) | (b1 << 8) | b2;
    out += kDigits[(word >> 18) & 63];
    out += kDigits[(word >> 12) & 63];
    out += i + 1 < size ? kDigits[(word >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[word & 63] : '=';
  }
  return out;
}

std::string PresetUri(const LV2Names& names, const std::string& name) {
  // "Drum Bus" becomes "drum-bus". Preset names have to differ in more than case and punctuation,
  // or two presets would share one URI. Manifest and Presets both come here, so their URIs agree.
  std::string slug = Symbol(name);
  for (char& c : slug)
    if (c == '_') c = '-';
  return names.preset_prefix + slug;
}

// The manifest is what a host reads first: it names the plug-in, the UI and the presets, and
// rdfs:seeAlso leads to the files with the details.
std::string Manifest(IPlugLV2& plug, const LV2Names& names, bool with_ui) {
  std::ostringstream t;
  t << kPrefixes;
  t << "<" << names.plugin << ">\n    a lv2:Plugin ;\n    lv2:binary <" << names.binary << "> ;\n    rdfs:seeAlso <"
    << names.description << "> .\n\n";
  if (with_ui)
    t << "<" << names.ui << ">\n    a ui:X11UI ;\n    ui:binary <" << names.ui_binary << "> ;\n    rdfs:seeAlso <"
      << names.description << "> .\n";
  for (int i = 0; i < plug.NPresets(); ++i)
    t << "\n<" << PresetUri(names, plug.PresetName(i)) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << names.plugin
      << "> ;\n    rdfs:label \"" << plug.PresetName(i) << "\" ;\n    rdfs:seeAlso <presets.ttl> .\n";
  return t.str();
}

// Returns the bare port node without a separator; Description puts the commas between ports. The
// symbol is made from the parameter name just as in Presets, because a preset finds its port by
// symbol alone.
std::string ControlPort(const IPlugParameter& p, uint32_t index) {
  std::ostringstream t;
  t << "[\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << index << " ;\n        lv2:symbol \""
    << Symbol(p.Name()) << "\" ;\n        lv2:name \"" << p.Name() << "\" ;\n        lv2:default "
    << Number(p.Default()) << " ;\n        lv2:minimum " << Number(p.Min()) << " ;\n        lv2:maximum "
    << Number(p.Max());
  if (const char* unit = UnitFor(p.Label())) t << " ;\n        units:unit " << unit;
  t << "\n    ]";
  return t.str();
}

// One audio port after the ones before it; with more than one channel its
// symbol and name are numbered.
std::string AudioPort(const char* direction, uint32_t index, const char* symbol, const char* name, int channel,
                      int channels) {
  // One channel gives "in" and "Input"; with two, channel 0 gives "in_1" and "Input 1". The text
  // starts with a comma because control ports come before every audio port.
  const std::string number = channels > 1 ? std::to_string(channel + 1) : "";
  std::ostringstream t;
  t << " , [\n        a lv2:" << direction << " , lv2:AudioPort ;\n        lv2:index " << index
    << " ;\n        lv2:symbol \"" << symbol << (number.empty() ? "" : "_" + number) << "\" ;\n        lv2:name \""
    << name << (number.empty() ? "" : " " + number) << "\"\n    ]";
  return t.str();
}

// The port indexes come from the lv2ports functions and have to match the order in which the
// IPlugLV2 constructor fills its port table, or hosts would connect buffers to the wrong ports.
std::string Description(IPlugLV2& plug, const LV2Names& names, bool with_ui) {
  const int n = plug.NParams();
  std::ostringstream t;
  t << kPrefixes;
  t << "<" << names.state << ">\n    a rdf:Property ;\n    rdfs:label \"parameter state\" ;\n"
    << "    rdfs:comment \"The parameter values as little-endian doubles in parameter order, then the bypass "
       "word as a little-endian 32-bit integer.\" ;\n    rdfs:range atom:Chunk .\n\n";
  t << "<" << names.plugin << ">\n    a lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n    doap:name \""
    << plug.GetEffectName() << "\" ;\n    doap:maintainer [\n        foaf:name \"" << plug.GetMfrName()
    << "\" ;\n        foaf:homepage <https://harlwick.example> ;\n        foaf:mbox "
       "<mailto:support@harlwick.example>\n    ] ;\n";
  const int32_t version = plug.GetEffectVersion();
  // The two lowest bytes of the version are used: 0x00010203 gives minor 2 and micro 3. The higher
  // bytes don't appear here.
  t << "    lv2:minorVersion " << ((version >> 8) & 0xFF) << " ;\n    lv2:microVersion " << (version & 0xFF) << " ;\n";
  // Out of free-wheeling, run never waits, allocates or starts a thread, whatever
  // moves (Lv2AllocationTest).
  t << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
    << "    lv2:extensionData state:interface ;\n";
  // This link and the UI block at the end depend on the same flag as the manifest's UI entry, so
  // no file mentions a UI the others leave out.
  if (with_ui) t << "    ui:ui <" << names.ui << "> ;\n";
  t << "    lv2:port ";
  // Each parameter can end in a comma, as the enabled port always follows the last one.
  for (int i = 0; i < n; ++i) t << ControlPort(*plug.GetParam(i), lv2ports::Control(i)) << " , ";
  t << "[\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << lv2ports::Enabled(n)
    << " ;\n        lv2:symbol \"enabled\" ;\n        lv2:name \"Enabled\" ;\n        lv2:designation lv2:enabled ;\n"
    << "        lv2:portProperty lv2:toggled , lv2:integer ;\n"
    << "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n    ] , [\n"
    << "        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << lv2ports::Freewheel(n)
    << " ;\n        lv2:symbol \"freewheeling\" ;\n        lv2:name \"Free-wheeling\" ;\n"
    << "        lv2:designation lv2:freeWheeling ;\n        lv2:portProperty lv2:toggled , lv2:integer , "
       "pprops:notOnGUI ;\n        lv2:default 0 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n    ]";
  // The inputs take the indexes right after free-wheeling, and the outputs follow the last input.
  // With 12 parameters and one channel each way, the input is port 14 and the output port 15.
  for (int c = 0; c < plug.NInChannels(); ++c)
    t << AudioPort("InputPort", lv2ports::AudioIn(n, c), "in", "Input", c, plug.NInChannels());
  for (int c = 0; c < plug.NOutChannels(); ++c)
    t << AudioPort("OutputPort", lv2ports::AudioOut(n, plug.NInChannels(), c), "out", "Output", c, plug.NOutChannels());
  t << " .\n\n";
  if (with_ui)
    t << "<" << names.ui << ">\n    a ui:X11UI ;\n    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
      << "    lv2:optionalFeature ui:resize , ui:touch , urid:map , opts:options ,\n"
      << "        <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "    opts:supportedOption ui:scaleFactor ;\n"
      << "    lv2:extensionData ui:idleInterface , opts:interface .\n";
  return t.str();
}

// Each preset sets its ports and carries the exact state, so a host that
// restores the state gets the doubles rather than their float rounding.
std::string Presets(IPlugLV2& plug, const LV2Names& names) {
  std::ostringstream t;
  t << kPrefixes;
  for (int i = 0; i < plug.NPresets(); ++i) {
    // Recalling changes the shared instance, so the values and the state written below are this
    // preset's. The instance is left holding the last preset.
    plug.RecallPreset(i);
    t << "<" << PresetUri(names, plug.PresetName(i)) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << names.plugin
      << "> ;\n    rdfs:label \"" << plug.PresetName(i) << "\" ;\n    lv2:port ";
    for (int k = 0; k < plug.NParams(); ++k) {
      const IPlugParameter& p = *plug.GetParam(k);
      // The comma comes before each port but the first, so the list has none at its end.
      t << (k ? " , " : "") << "[\n        lv2:symbol \"" << Symbol(p.Name()) << "\" ;\n        pset:value "
        << Number(p.Value()) << "\n    ]";
    }
    // The same VST3 layout that Restore expects; Restore refuses any other size, so presets have
    // to be generated again if the parameter count changes.
    IPlugChunk state;
    SaveVST3State(plug, &state);
    // The key is the state property's URI, the one the plug-in maps at creation and asks the host
    // for in Restore.
    t << " ;\n    state:state [\n        <" << names.state << "> \""
      << Base64(state.Data(), static_cast<size_t>(state.Size())) << "\"^^xsd:base64Binary\n    ] .\n\n";
  }
  return t.str();
}

bool Write(const std::string& path, const std::string& text) {
  // Binary mode keeps the line ends as "\n" on every platform. A file that can't be opened leaves
  // the stream failed, so the result is false.
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // False only for exactly two arguments with the flag second. A wrong second argument leaves it
  // true, and the check below then prints the usage, as it does for a missing directory.
  const bool with_ui = !(argc == 3 && std::string(argv[2]) == "--without-ui");
  if (argc != 2 && with_ui) {
    std::fprintf(stderr, "usage: lv2-turtle BUNDLE_DIR [--without-ui]\n");
    return 2;
  }
  // The strings, the map and the feature list are declared before the plug-in, so they outlive it.
  // The null entry ends the list, which FindLV2Feature relies on.
  std::vector<std::string> uris;
  LV2_URID_Map map{&uris, MapUri};
  const LV2_Feature map_feature{LV2_URID__map, &map};
  const LV2_Feature* features[] = {&map_feature, nullptr};
  PlugInstanceInfo info;
  // The default rate of 0.0 is no usable rate; a real one has to be given for the constructor to
  // finish its setup.
  info.sample_rate = 48000.0;
  info.features = features;
  // The instance is only constructed, never activated or run: the parameters, presets and state
  // are all the generator reads.
  std::unique_ptr<IPlugLV2> plug(MakePlug(info));
  if (!plug || !plug->Usable()) return 1;
  const std::string dir = argv[1];
  const LV2Names& names = ProductLV2Names();
  // The chain stops at the first file that fails, so later ones are then not written. Exit code 1
  // means a failed instance or write, 2 wrong arguments.
  const bool ok = Write(dir + "/manifest.ttl", Manifest(*plug, names, with_ui)) &&
                  Write(dir + "/" + names.description, Description(*plug, names, with_ui)) &&
                  Write(dir + "/presets.ttl", Presets(*plug, names));
  if (!ok) std::fprintf(stderr, "lv2-turtle: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
