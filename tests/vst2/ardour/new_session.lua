-- new_session.lua DIR NAME: adds the mono track "in" to a session made by
-- ardour7-new_session and saves it.
local dir, name = arg[1], arg[2]
assert(load_session(dir, name), "cannot load session")
local tracks = Session:new_audio_track(1, 1, nil, 1, "in", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "cannot add track")
assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
tracks = nil
collectgarbage()
close_session()
