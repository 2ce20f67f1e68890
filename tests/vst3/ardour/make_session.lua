-- make_session.lua DIR NAME FRAMES: turns the empty mono session that
-- ardour7-new_session made into one whose mono track "in" plays
-- interchange/NAME/audiofiles/in.wav (FRAMES samples) from the start, and
-- whose session range covers exactly that region.
--
-- Ardour 7 has no headless import, so the source, regions and range are
-- written into the saved session file. The track's connection to the master
-- is written there too: Ardour makes it from a background thread, and a save
-- that comes first leaves the bounce silent.
local dir, name, frames = arg[1], arg[2], math.tointeger(tonumber(arg[3]))
assert(dir and name and frames, "usage: make_session.lua DIR NAME FRAMES")

assert(load_session(dir, name), "cannot load session " .. dir)
local tracks = Session:new_audio_track(1, 1, nil, 1, "in", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "cannot add the track")
assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
tracks = nil
collectgarbage()
close_session()

local path = dir .. "/" .. name .. ".ardour"
local file = assert(io.open(path, "rb"))
local x = file:read("a")
file:close()

-- Replaces the one plain-text occurrence of what; fails loudly otherwise.
local function replace(what, with)
  local a, b = x:find(what, 1, true)
  assert(a, "session file lacks " .. what)
  x = x:sub(1, a - 1) .. with .. x:sub(b + 1)
end

local rate = tonumber(x:match('<Session [^>]-sample%-rate="(%d+)"'))
local per_second = tonumber(x:match('superclocks%-per%-second="(%d+)"'))
local counter = math.tointeger(tonumber(x:match('id%-counter="(%d+)"')))
assert(rate and per_second and counter, "unexpected session file")
-- Positions are in superclock ticks; FRAMES * ticks per second divides exactly at 48 kHz.
local length = frames * per_second // rate
local source, whole, used, range = counter + 1, counter + 2, counter + 3, counter + 4

local playlist = assert(x:match('<Route [^>]-name="in"[^>]-audio%-playlist="(%d+)"'), "no playlist of track in")
local function region(rname, id, is_whole)
  -- Fades off: Ardour's default 64-sample fades would change the signal.
  return ('<Region name="%s" whole-file="%d" start="a0" length="a%d@a0" ' ..
          'fade-in-active="0" fade-out-active="0" id="%d" type="audio" source-0="%d" ' ..
          'master-source-0="%d" channels="1"/>'):format(rname, is_whole, length, id, source, source)
end

replace("<Sources/>", ('<Sources><Source name="in.wav" type="audio" flags="" id="%d" channel="0"/></Sources>'):format(source))
replace("<Regions/>", "<Regions>" .. region("in", whole, 1) .. "</Regions>")
replace("<Locations/>", ('<Locations><Location id="%d" name="session" start="a0" end="a%d" flags="IsSessionRange"/></Locations>'):format(range, length))
local empty = assert(x:match('<Playlist id="' .. playlist .. '"[^>]-/>'), "playlist " .. playlist .. " is not empty")
replace(empty, empty:sub(1, -3) .. ">" .. region("in.1", used, 0) .. "</Playlist>")
if not x:find('<Port type="audio" name="in/audio_out 1">%s*<Connection other="Master/audio_in 1"/>') then
  replace('<Port type="audio" name="in/audio_out 1"/>',
          '<Port type="audio" name="in/audio_out 1"><Connection other="Master/audio_in 1"/></Port>')
end
replace(('id-counter="%d"'):format(counter), ('id-counter="%d"'):format(counter + 10))

file = assert(io.open(path, "wb"))
file:write(x)
file:close()
print("SESSION " .. path)
