-- export.lua DIR NAME OUT.wav [PARAMETER=VALUE ...]: reopens the session
-- insert.lua saved, checks each parameter came back with its value, and
-- bounces the session range as a float WAV. With "SAVE" as the last
-- argument it saves the session instead of exporting (the plug-in's state
-- written again from what it restored).
--
-- Closing a session after an export can abort inside Ardour's own teardown:
-- the export is the last thing this run does, "DONE" follows it and then
-- only the session closes.
local dir, name, out = arg[1], arg[2], arg[3]
assert(dir and name and out, "usage: export.lua DIR NAME OUT.wav [PARAMETER=VALUE ...] [SAVE]")
local preset = "92ab9761-6512-4d80-82bf-6c6f7a399508"  -- float32.preset

assert(load_session(dir, name), "cannot load session " .. dir)
local track = assert(Session:route_by_name("in"), "no track in"):to_track()
assert(track:output():audio(0):connected_to("Master/audio_in 1"), "track in is not connected to the master")
local frames = 0
for r in track:playlist():region_list():iter() do frames = r:length():samples() end
assert(frames > 0, "track in holds no region")
local proc = track:nth_plugin(0)
assert(not proc:isnil(), "the saved session lost the plug-in")

local plug, index, by_name = proc:to_insert():plugin(0), 0, {}
for port = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(port) then
    if plug:parameter_is_input(port) then by_name[plug:parameter_label(port)] = index end
    index = index + 1
  end
end
local save = false
for i = 4, #arg do
  if arg[i] == "SAVE" then
    save = true
  else
    local key, text = arg[i]:match("^(.-)=(.+)$")
    local got = ARDOUR.LuaAPI.get_processor_param(proc, assert(by_name[key], "no parameter " .. key), true)
    print(("RESTORED %s %.17g"):format(key, got))
    assert(got == tonumber(text), ("%s came back as %.17g, not %s"):format(key, got, text))
  end
end

if save then
  assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
  print("SAVED")
end
proc, plug, track = nil, nil, nil
collectgarbage()
if save then
  close_session()
  return
end

local export = Session:simple_export()
assert(export:set_preset(preset), "export preset missing (ARDOUR_EXPORT_FORMATS_PATH)")
export:set_folder(out:match("^(.*)/") or ".")
export:set_name((out:match("([^/]+)$"):gsub("%.wav$", "")))
export:set_range(0, frames)
assert(export:run_export(), "export failed")
print("EXPORTED " .. out)
-- After DONE only the session closes (see ardour_lua.sh): a collection here
-- would free into a heap that Ardour's export may have damaged.
print("DONE")
close_session()
