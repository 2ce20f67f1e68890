-- render.lua DIR NAME OUT.wav PLUGIN [PARAMETER=VALUE ...]: bounces the session
-- that make_session.lua made through the VST3 plug-in PLUGIN on track "in"
-- as a float WAV of the session range.
--
-- The first run inserts the plug-in, sets the parameters (plain units, by
-- name) and saves the session; a later run finds the plug-in restored from
-- the saved state and checks that each parameter came back with its value.
-- Prints "PARAM index 'name' value [toggle]" for every control input,
-- "SET"/"RESTORED" lines for the parameters, "EXPORTED" after the export and
-- "DONE" when all is saved.
local dir, name, out, plugin = arg[1], arg[2], arg[3], arg[4]
assert(dir and name and out and plugin, "usage: render.lua DIR NAME OUT.wav PLUGIN [PARAMETER=VALUE ...]")
local preset = "92ab9761-6512-4d80-82bf-6c6f7a399508"  -- float32.preset

assert(load_session(dir, name), "cannot load session " .. dir)
local track = assert(Session:route_by_name("in"), "no track in"):to_track()
-- A track that never reached the master bounces silence: say so instead.
assert(track:output():audio(0):connected_to("Master/audio_in 1"), "track in is not connected to the master")
local frames = 0
for r in track:playlist():region_list():iter() do frames = r:length():samples() end
assert(frames > 0, "track in holds no region")

local proc, restored = track:nth_plugin(0), true
if proc:isnil() then
  restored = false
  assert(not ARDOUR.LuaAPI.new_plugin_info(plugin, ARDOUR.PluginType.VST3):isnil(),
         plugin .. " is not in Ardour's plug-in cache")
  track:set_strict_io(true)
  proc = ARDOUR.LuaAPI.new_plugin(Session, plugin, ARDOUR.PluginType.VST3, "")
  assert(not proc:isnil(), "cannot create " .. plugin)
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert " .. plugin)
end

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

for i = 5, #arg do
  local key, text = arg[i]:match("^(.-)=(.+)$")
  local at, value = by_name[key], tonumber(text)
  assert(at and value, "bad setting " .. arg[i])
  if restored then
    local got = ARDOUR.LuaAPI.get_processor_param(proc, at, true)
    print(("RESTORED %s %.17g"):format(key, got))
    assert(got == value, ("%s came back as %.17g, not %s"):format(key, got, text))
  else
    assert(ARDOUR.LuaAPI.set_processor_param(proc, at, value), "cannot set " .. arg[i])
    print(("SET %s %.17g"):format(key, ARDOUR.LuaAPI.get_processor_param(proc, at, true)))
  end
end

-- Saved before the export: once Ardour has exported, its heap may be
-- damaged (see ardour_lua.sh), so nothing but closing follows it.
if not restored then
  assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
end
proc, plug, track = nil, nil, nil
collectgarbage()

local export = Session:simple_export()
assert(export:set_preset(preset), "export preset missing (ARDOUR_EXPORT_FORMATS_PATH)")
export:set_folder(out:match("^(.*)/") or ".")
export:set_name((out:match("([^/]+)$"):gsub("%.wav$", "")))
export:set_range(0, frames)
assert(export:run_export(), "export failed")
print("EXPORTED " .. out)
print("DONE")
close_session()
