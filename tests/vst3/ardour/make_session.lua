-- make_session.lua DIR NAME FRAMES [CHANNELS]: turns the empty session that
-- ardour7-new_session made into one whose mono track "in" plays
-- interchange/NAME/audiofiles/in.wav (FRAMES samples) from the start, and
-- whose session range covers exactly that region. With CHANNELS 2 the track
-- is stereo and plays in-1.wav and in-2.wav, one mono file per channel.
--
-- Ardour 7 has no headless import, so the source, regions and range are
-- written into the saved session file. The track's connection to the master
-- is written there too: Ardour makes it from a background thread, and a save
-- that comes first leaves the bounce silent.
local dir, name, frames = arg[1], arg[2], math.tointeger(tonumber(arg[3]))
local channels = math.tointeger(tonumber(arg[4] or "1"))
assert(dir and name and frames and (channels == 1 or channels == 2), "usage: make_session.lua DIR NAME FRAMES [1|2]")

assert(load_session(dir, name), "cannot load session " .. dir)
local tracks = Session:new_audio_track(channels, channels, nil, 1, "in", ARDOUR.PresentationInfo.max_order,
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
-- One source per channel, then the two regions and the range.
local whole, used, range = counter + 3, counter + 4, counter + 5
local files = channels == 1 and {"in.wav"} or {"in-1.wav", "in-2.wav"}

local playlist = assert(x:match('<Route [^>]-name="in"[^>]-audio%-playlist="(%d+)"'), "no playlist of track in")
local function region(rname, id, is_whole)
  -- Fades off: Ardour's default 64-sample fades would change the signal.
  local sources = ""
  for c = 0, channels - 1 do
    sources = sources .. ('source-%d="%d" master-source-%d="%d" '):format(c, counter + 1 + c, c, counter + 1 + c)
  end
  return ('<Region name="%s" whole-file="%d" start="a0" length="a%d@a0" ' ..
          'fade-in-active="0" fade-out-active="0" id="%d" type="audio" %schannels="%d"/>'):format(
          rname, is_whole, length, id, sources, channels)
end

local sources = ""
for c = 1, channels do
  sources = sources .. ('<Source name="%s" type="audio" flags="" id="%d" channel="0"/>'):format(files[c], counter + c)
end
replace("<Sources/>", "<Sources>" .. sources .. "</Sources>")
replace("<Regions/>", "<Regions>" .. region("in", whole, 1) .. "</Regions>")
replace("<Locations/>", ('<Locations><Location id="%d" name="session" start="a0" end="a%d" flags="IsSessionRange"/></Locations>'):format(range, length))
local empty = assert(x:match('<Playlist id="' .. playlist .. '"[^>]-/>'), "playlist " .. playlist .. " is not empty")
replace(empty, empty:sub(1, -3) .. ">" .. region("in.1", used, 0) .. "</Playlist>")
for c = 1, channels do
  local port = ('<Port type="audio" name="in/audio_out %d"'):format(c)
  if not x:find(port .. ('>%%s*<Connection other="Master/audio_in %d"/>'):format(c)) then
    replace(port .. "/>", port .. ('><Connection other="Master/audio_in %d"/></Port>'):format(c))
  end
end
replace(('id-counter="%d"'):format(counter), ('id-counter="%d"'):format(counter + 10))

file = assert(io.open(path, "wb"))
file:write(x)
file:close()
print("SESSION " .. path)
