-- Replays POST bodies read from a file (one JSON object a line), each thread from its own offset.
-- Usage: wrk ... -s bench/wrk/bodies.lua URL -- BODIES_FILE
local bodies = {}
local index = 1
local thread_count = 0

function setup(thread)
  thread_count = thread_count + 1
  thread:set("thread_no", thread_count)
end

function init(args)
  local path = args[1]
  for line in io.lines(path) do
    bodies[#bodies + 1] = line
  end
  if #bodies == 0 then
    error("no bodies in " .. tostring(path))
  end
  -- Spread the threads over the file so that no two send the same body at once.
  index = ((thread_no or 1) - 1) * math.floor(#bodies / 8) % #bodies + 1
  wrk.method = "POST"
  wrk.headers["pragma"] = "no-cache"
  wrk.headers["Accept"] = "application/json"
  wrk.headers["Content-type"] = "application/json"
end

function request()
  local body = bodies[index]
  index = index % #bodies + 1
  return wrk.format(nil, nil, nil, body)
end

local failures = 0
function response(status, headers, body)
  if status ~= 200 then
    failures = failures + 1
    if failures <= 3 then
      io.stderr:write("status " .. status .. ": " .. body .. "\n")
    end
  end
end
