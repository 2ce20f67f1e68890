-- render.lua DIR NAME FRAMES OUT_FOLDER OUT_NAME PLUGIN [INDEX VALUE]
-- Loads a session whose track "in" already holds the input (see Vst2ArdourTest)
-- and exports FRAMES samples as a float WAV OUT_FOLDER/OUT_NAME.wav.
-- The first run inserts the VST2 plug-in PLUGIN, sets control INDEX to the
-- normalised VALUE, exports and saves the session; a later run finds the
-- plug-in restored from the saved session and exports again. Prints
-- "PARAM i name" for every control input, "RESTORED" for a restored
-- plug-in, "EXPORTED" after the export and "DONE" when all is saved.
local dir, name, frames = arg[1], arg[2], tonumber(arg[3])
local out_folder, out_name, plugin = arg[4], arg[5], arg[6]
local index, value = tonumber(arg[7]), tonumber(arg[8])
local preset = "33c269ff-7813-4ea9-9114-eec776344e44"

assert(load_session(dir, name), "cannot load session")
local track = assert(Session:route_by_name("in"), "no track"):to_track()
track:set_strict_io(true)

local proc, restored = track:nth_plugin(0), true
if proc:isnil() then
  restored = false
  local info = ARDOUR.LuaAPI.new_plugin_info(plugin, ARDOUR.PluginType.LXVST)
  assert(not info:isnil(), "plug-in not found: " .. plugin)
  proc = ARDOUR.LuaAPI.new_plugin(Session, plugin, ARDOUR.PluginType.LXVST, "")
  assert(not proc:isnil(), "cannot create " .. plugin)
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert")
else
  print("RESTORED")
end

local plug, n = proc:to_insert():plugin(0), 0
for j = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
    print(("PARAM %d %s"):format(n, plug:parameter_label(j)))
    n = n + 1
  end
end
if index and not restored then
  assert(ARDOUR.LuaAPI.set_processor_param(proc, index, value), "cannot set parameter")
  print(("SET %d %g"):format(index, ARDOUR.LuaAPI.get_processor_param(proc, index, true)))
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
export:set_folder(out_folder)
export:set_name(out_name)
export:set_range(0, frames)
assert(export:run_export(), "export failed")
print("EXPORTED")
print("DONE")
close_session()
