-- insert.lua DIR NAME URI [PARAMETER=VALUE ...] [PRESET=LABEL]: puts the LV2
-- plug-in URI on track "in" of the session make_session.lua made, sets the
-- parameters (plain units, by name), loads the preset the way the host's
-- preset menu does, and saves the session. No export in this run, so
-- closing the session is safe. RUVO_PLUGIN_TYPE=VST3 or LXVST takes a
-- plug-in of that type by name instead (LXVST values are normalised).
-- Prints how many instances Ardour runs and which track channel reaches
-- each input pin.
local dir, name, uri = arg[1], arg[2], arg[3]
assert(dir and name and uri, "usage: insert.lua DIR NAME URI [PARAMETER=VALUE ...]")
local kind = os.getenv("RUVO_PLUGIN_TYPE") or "LV2"
local plugin_type = assert(ARDOUR.PluginType[kind], "no plug-in type " .. kind)

assert(load_session(dir, name), "cannot load session " .. dir)
local track = assert(Session:route_by_name("in"), "no track in"):to_track()
assert(track:nth_plugin(0):isnil(), "the track already has a plug-in")
assert(not ARDOUR.LuaAPI.new_plugin_info(uri, plugin_type):isnil(), uri .. " not found by Ardour as " .. kind)
track:set_strict_io(true)
local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, plugin_type, "")
assert(not proc:isnil(), "cannot create " .. uri)
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert " .. uri)

-- Control inputs by name; the index is Ardour's count over all controls.
local plug, index, by_name = proc:to_insert():plugin(0), 0, {}
for port = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(port) then
    if plug:parameter_is_input(port) then
      local label = plug:parameter_label(port)
      local _, _, desc = ARDOUR.LuaAPI.plugin_automation(proc, index)
      print(("PARAM %d '%s' %.17g%s"):format(index, label, ARDOUR.LuaAPI.get_processor_param(proc, index, true),
                                             desc.toggled and " toggle" or ""))
      by_name[label] = index
    end
    index = index + 1
  end
end
local insert = proc:to_insert()
print(("INSTANCES %d"):format(insert:get_count()))
for k = 0, insert:get_count() - 1 do
  for pin = 0, track:n_inputs():n_audio() - 1 do
    print(("MAP instance %d pin %d channel %d"):format(k, pin, insert:input_map(k):get(ARDOUR.DataType("audio"), pin)))
  end
end

for i = 4, #arg do
  local key, text = arg[i]:match("^(.-)=(.+)$")
  if key == "PRESET" then
    local preset = plug:preset_by_label(text)
    assert(preset, "no preset " .. text)
    assert(plug:load_preset(preset), "cannot load preset " .. text)
    print("PRESET " .. text)
    goto continue
  end
  local at, value = by_name[key], tonumber(text)
  assert(at and value, "bad setting " .. arg[i])
  assert(ARDOUR.LuaAPI.set_processor_param(proc, at, value), "cannot set " .. arg[i])
  print(("SET %s %.17g"):format(key, ARDOUR.LuaAPI.get_processor_param(proc, at, true)))
  ::continue::
end

assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
print("SAVED")
proc, plug, track, insert = nil, nil, nil, nil
collectgarbage()
close_session()
