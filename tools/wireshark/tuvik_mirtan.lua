-- Wireshark dissector for the Tuvik Mirtan bus captures (tuvik-mirtan --capture FILE.pcapng).
--
-- A capture has one packet per frame the PC sends (outbound) and one per reply window as the
-- program judged it (inbound: every byte heard between two ticks, an empty packet when nothing
-- came). Frames are decoded field by field; each reply is matched to the frame it answers and
-- judged with the same check the program applies to it, on the tail of what arrived.
--
-- Install: copy this file into the personal plugins folder (Help > About Wireshark > Folders >
-- Personal Lua Plugins, usually ~/.local/lib/wireshark/plugins/), or load it for one run with
--   tshark -X lua_script:tools/wireshark/tuvik_mirtan.lua -r bus.pcapng
-- Every field is under "tm.": tm.addr == 5 && tm.cmd == "WriteParam", tm.op == "write",
-- tm.mem.space == "ext", tm.checksum.status == 0 (bad), tm.reply.missing, tm.hostpoll, ...

local tm = Proto("tm", "Tuvik Mirtan bus")

-- The commands by code, named as in the bus vocabulary (src/link/bus_vocabulary.h):
-- code = {name, operation, memory space, address bytes, reply check}.
-- Reply checks: 1 the request's checksum comes back, 2 one byte twice, 3 value, byte and their
-- XOR, 4 n data bytes and their XOR.
local commands = {
  [1] = {"Poll", "poll", nil, 0, 2},
  [2] = {"ReadState", "read", "state", 2, 4},
  [3] = {"WriteState", "write", "state", 2, 1},
  [4] = {"ReadParam", "read", "param", 2, 4},
  [5] = {"WriteParam", "write", "param", 2, 1},
  [6] = {"ReadExt", "read", "ext", 3, 4},
  [7] = {"WriteExt", "write", "ext", 3, 1},
  [8] = {"ReadReg", "read", "reg", 1, 4},
  [9] = {"WriteReg", "write", "reg", 1, 1},
  [16] = {"LockOpen", "command", nil, 0, 1},
  [17] = {"LockClose", "command", nil, 0, 1},
  [18] = {"SpareBareFirst", "command", nil, 0, 1},
  [19] = {"SpareBareSecond", "command", nil, 0, 1},
  [20] = {"LockLongOpen", "command", nil, 0, 1},
  [24] = {"SwitchOn", "command-arg", nil, 0, 1},
  [25] = {"SwitchOff", "command-arg", nil, 0, 1},
  [26] = {"SirenOff", "command-arg", nil, 0, 1},
  [34] = {"RelayOn", "command-arg", nil, 0, 2},
  [35] = {"RelayOff", "command-arg", nil, 0, 2},
  [36] = {"VoltageResetTimeWrite", "byte-write", nil, 0, 2},
  [37] = {"VoltageResetTimeRead", "byte-read", nil, 0, 3},
  [38] = {"TestIndicationTimeWrite", "byte-write", nil, 0, 2},
  [39] = {"TestIndicationTimeRead", "byte-read", nil, 0, 3},
  [40] = {"RetriggerWaitTimeWrite", "byte-write", nil, 0, 2},
  [41] = {"RetriggerWaitTimeRead", "byte-read", nil, 0, 3},
  [42] = {"SpareByteWrite", "byte-write", nil, 0, 2},
  [43] = {"SpareByteRead", "byte-read", nil, 0, 3},
  [52] = {"SpareArgFirst", "command-arg", nil, 0, 2},
  [53] = {"SpareArgSecond", "command-arg", nil, 0, 2},
  [58] = {"SensorConfigWrite", "byte-write", nil, 0, 2},
  [59] = {"SensorConfigRead", "byte-read", nil, 0, 3},
  [232] = {"Dial", "dial", nil, 0, 1},
}

-- The devices answer codes the program never sends in fixed forms too: code = reply check.
local other_checks = {
  [0] = 1, [10] = 1, [27] = 1, [28] = 1, [29] = 1, [31] = 1, [66] = 1, [228] = 1, [230] = 1,
  [231] = 1, [236] = 1, [237] = 1, [238] = 1, [239] = 1,
  [30] = 2, [32] = 2, [33] = 2, [44] = 2, [46] = 2, [48] = 2, [49] = 2, [50] = 2, [51] = 2,
  [54] = 2, [55] = 2, [56] = 2, [57] = 2, [60] = 2, [61] = 2, [62] = 2, [63] = 2, [64] = 2,
  [65] = 2, [229] = 2,
  [45] = 3, [47] = 3,
}

local device_types = {[4] = "Z90", [5] = "GSM", [16] = "PU70", [38] = "Z7100", [40] = "Z7200"}
local short_param_type = 5  -- a GSM module takes one ParamMemory address byte
local type_byte_address = 254

local check_names = {
  [0] = "never accepted",
  [1] = "the request's checksum",
  [2] = "one byte twice",
  [3] = "value, byte, XOR",
  [4] = "data and their XOR",
}
local checksum_status = {[0] = "Bad", [1] = "Good"}

local f = {
  addr = ProtoField.uint8("tm.addr", "Bus address", base.DEC),
  len = ProtoField.uint8("tm.len", "Length byte", base.DEC),
  cmd = ProtoField.string("tm.cmd", "Command"),
  code = ProtoField.uint8("tm.cmd.code", "Command code", base.DEC),
  op = ProtoField.string("tm.op", "Operation"),
  request = ProtoField.string("tm.request", "Request"),
  space = ProtoField.string("tm.mem.space", "Memory space"),
  mem_addr = ProtoField.uint32("tm.mem.addr", "Memory address", base.DEC_HEX),
  count = ProtoField.uint8("tm.count", "Count", base.DEC),
  arg = ProtoField.uint8("tm.arg", "Argument", base.DEC_HEX),
  payload = ProtoField.bytes("tm.payload", "Payload"),
  number = ProtoField.string("tm.dial.number", "Number"),
  checksum = ProtoField.uint8("tm.checksum", "Checksum", base.HEX),
  checksum_status = ProtoField.uint8("tm.checksum.status", "Checksum status", base.DEC,
                                     checksum_status),
  resend = ProtoField.bool("tm.resend", "Sent again"),
  reply_in = ProtoField.framenum("tm.reply.in", "Reply in", base.NONE, frametype.RESPONSE),
  reply_to = ProtoField.framenum("tm.reply.to", "Reply to", base.NONE, frametype.REQUEST),
  reply_time = ProtoField.relative_time("tm.reply.time", "Reply time"),
  reply_check = ProtoField.uint8("tm.reply.check", "Reply check", base.DEC, check_names),
  reply_missing = ProtoField.bool("tm.reply.missing", "No reply"),
  reply_accepted = ProtoField.bool("tm.reply.accepted", "Taken by the program"),
  reply_length_ok = ProtoField.bool("tm.reply.length_ok", "As many bytes as the reply's form"),
  reply_ack = ProtoField.uint8("tm.reply.ack", "Acknowledgement", base.HEX),
  reply_status = ProtoField.uint8("tm.reply.status", "Status", base.HEX),
  reply_value = ProtoField.uint8("tm.reply.value", "Value", base.DEC_HEX),
  reply_byte = ProtoField.uint8("tm.reply.byte", "Second byte", base.HEX),
  reply_data = ProtoField.bytes("tm.reply.data", "Data"),
  reply_xor = ProtoField.uint8("tm.reply.xor", "XOR", base.HEX),
  reply_type = ProtoField.uint8("tm.reply.type", "Device type", base.DEC, device_types),
  reply_other = ProtoField.bytes("tm.reply.other", "Bytes before the reply"),
  echo = ProtoField.bytes("tm.echo", "Echo of the request"),
  hostpoll = ProtoField.bytes("tm.hostpoll", "Poll of bus address 0"),
  hostpoll_answer = ProtoField.bytes("tm.hostpoll.answer", "Answer to the poll of bus address 0"),
}
tm.fields = f

local e = {
  bad_checksum = ProtoExpert.new("tm.checksum.bad", "Bad checksum", expert.group.CHECKSUM,
                                 expert.severity.ERROR),
  no_reply = ProtoExpert.new("tm.reply.none", "No reply", expert.group.RESPONSE_CODE,
                             expert.severity.WARN),
  short_frame = ProtoExpert.new("tm.malformed", "Frame shorter or longer than its length byte",
                                expert.group.MALFORMED, expert.severity.ERROR),
  wrong_length = ProtoExpert.new("tm.reply.wrong_length", "Not as many bytes as the reply's form",
                                 expert.group.PROTOCOL, expert.severity.ERROR),
  no_request = ProtoExpert.new("tm.reply.unmatched", "No frame before this reply",
                               expert.group.SEQUENCE, expert.severity.NOTE),
  resend = ProtoExpert.new("tm.resend.expert", "Frame sent again", expert.group.SEQUENCE,
                           expert.severity.NOTE),
}
tm.experts = e

-- What the first pass learns, kept per frame so that every later pass shows the same.
local seen = {}      -- frame number -> {kind = "request" | "reply" | "answer", ...}
local last = nil     -- the last request of the first pass
local types = {}     -- bus address -> device type, learned from type reads

local function reset_state()
  seen = {}
  last = nil
  types = {}
end
tm.init = reset_state

local function xor_range(tvb, from, n)
  local x = 0
  for i = from, from + n - 1 do x = bit.bxor(x, tvb(i, 1):uint()) end
  return x
end

local function le(tvb, from, n)
  local v = 0
  for i = n - 1, 0, -1 do v = v * 256 + tvb(from + i, 1):uint() end
  return v
end

local function hex_of(tvb)
  if tvb:len() == 0 then return "" end
  return tvb:bytes():tohex()
end

local function check_of(code)
  local c = commands[code]
  if c then return c[5] end
  return other_checks[code] or 0
end

-- The address bytes of a memory transfer on the wire: ParamMemory takes one (the short form) for
-- a GSM module, and for reads whose length byte says so (a device whose type is not known yet).
local function address_bytes(code, length, device_type)
  local c = commands[code]
  if not c or not c[3] then return 0 end
  if c[3] == "param" then
    if c[2] == "read" then return length == 4 and 1 or 2 end
    if device_type == short_param_type then return 1 end
  end
  return c[4]
end

-- A request frame: address, length byte L, command, payload, checksum (the XOR of the bytes
-- before it); L + 2 bytes in all.
local function dissect_request(tvb, pinfo, root, info)
  local n = tvb:len()
  local t = root:add(tm, tvb(), "Tuvik Mirtan bus, request")
  if n < 4 then
    t:add_proto_expert_info(e.short_frame)
    pinfo.cols.info = "short frame"
    return
  end
  local addr = tvb(0, 1):uint()
  local length = tvb(1, 1):uint()
  local code = tvb(2, 1):uint()
  local c = commands[code]
  local name = c and c[1] or ("code " .. code)
  t:add(f.addr, tvb(0, 1))
  local len_item = t:add(f.len, tvb(1, 1))
  if length + 2 ~= n then len_item:add_proto_expert_info(e.short_frame) end
  t:add(f.cmd, tvb(2, 1), name)
  t:add(f.code, tvb(2, 1))
  local op = c and c[2] or "unknown"
  t:add(f.op, tvb(2, 1), op)
  pinfo.cols.src = "PC"
  pinfo.cols.dst = tostring(addr)
  local text = name .. " to " .. addr
  local body_end = n - 1  -- the checksum's index
  local payload_from = 3
  if c and (op == "read" or op == "write") then
    t:add(f.space, tvb(2, 1), c[3])
    local ab = address_bytes(code, length, info.device_type)
    local at = 3
    if op == "read" then
      t:add(f.count, tvb(3, 1))
      at = 4
    end
    if at + ab <= body_end then
      local mem = le(tvb, at, ab)
      t:add(f.mem_addr, tvb(at, ab), mem)
      payload_from = at + ab
      if op == "read" then
        local count = tvb(3, 1):uint()
        text = text .. string.format(" @%d n=%d", mem, count)
        if code == 4 and mem == type_byte_address and count == 1 then
          t:add(f.request, tvb(2, 1), "type read")
          text = text .. " (type read)"
        elseif code == 2 and mem == 120 and count == 3 then
          t:add(f.request, tvb(2, 1), "status read")
          text = text .. " (status read)"
        end
      else
        local count = body_end - payload_from
        t:add(f.count, tvb(at, ab), count)
        text = text .. string.format(" @%d n=%d", mem, count)
      end
    else
      payload_from = body_end
    end
  elseif c and (op == "command-arg" or op == "byte-write" or op == "byte-read") then
    if body_end > 3 then
      t:add(f.arg, tvb(3, 1))
      text = text .. string.format(" arg=%d", tvb(3, 1):uint())
      payload_from = 4
    end
  elseif c and op == "dial" then
    local digits = ""
    for i = 3, body_end - 1 do
      local ch = tvb(i, 1):uint()
      if ch == 0 then break end
      digits = digits .. string.char(ch)
    end
    if body_end > 3 then t:add(f.number, tvb(3, body_end - 3), digits) end
    text = text .. " " .. digits
  end
  if payload_from < body_end then t:add(f.payload, tvb(payload_from, body_end - payload_from)) end
  local sum = tvb(body_end, 1):uint()
  local ck = t:add(f.checksum, tvb(body_end, 1))
  local good = xor_range(tvb, 0, body_end) == sum
  t:add(f.checksum_status, tvb(body_end, 1), good and 1 or 0)
  if not good then
    ck:add_proto_expert_info(e.bad_checksum)
    text = text .. " [bad checksum]"
  end
  if info.resend then
    local r = t:add(f.resend, tvb(0, 0), true)
    r:add_proto_expert_info(e.resend)
    text = text .. " [sent again]"
  end
  if info.reply then t:add(f.reply_in, tvb(0, 0), info.reply) end
  t:append_text(": " .. text)
  pinfo.cols.info = text
end

-- Judges a reply window as the program does: on a two-wire bus the window starts with the echo
-- of the frame; after it must come exactly as many bytes as the reply's form has, and they must
-- pass the command's check.
local function judge(tvb, req)
  local n = tvb:len()
  local j = {echo = 0, check = check_of(req.code), check_ok = false}
  local rl = string.len(req.hex) / 2
  if n >= rl and hex_of(tvb(0, rl)) == req.hex then j.echo = rl end
  j.need = ({[1] = 1, [2] = 2, [3] = 3, [4] = (req.count or 0) + 1})[j.check] or 0
  j.form_from = n - j.need
  j.length_ok = j.check ~= 0 and n - j.echo == j.need
  if j.check == 0 or j.form_from < 0 or n == 0 then return j end
  local last_byte = tvb(n - 1, 1):uint()
  if j.check == 1 then
    j.check_ok = last_byte == req.checksum
  elseif j.check == 2 then
    j.check_ok = tvb(n - 2, 1):uint() == last_byte
  elseif j.check == 3 then
    j.check_ok = bit.bxor(tvb(n - 3, 1):uint(), tvb(n - 2, 1):uint()) == last_byte
  else
    j.check_ok = xor_range(tvb, j.form_from, j.need) == 0
  end
  j.accepted = j.check_ok and j.length_ok
  return j
end

-- What the program heard in one reply window, judged against the frame it answers.
local function dissect_reply(tvb, pinfo, root, info)
  local n = tvb:len()
  local t = root:add(tm, tvb(), "Tuvik Mirtan bus, reply")
  local req = info.request
  -- A poll of bus address 0 from another station, wherever it sits in the window.
  for i = 0, n - 4 do
    if tvb(i, 4):bytes():tohex() == "00020103" then t:add(f.hostpoll, tvb(i, 4)) end
  end
  if not req then
    t:add_proto_expert_info(e.no_request)
    pinfo.cols.info = "bytes without a frame before them"
    return
  end
  pinfo.cols.src = tostring(req.addr)
  pinfo.cols.dst = "PC"
  t:add(f.reply_to, tvb(0, 0), req.frame)
  t:add(f.reply_time, tvb(0, 0), info.delta)
  t:add(f.addr, tvb(0, 0), req.addr):set_generated()
  t:add(f.cmd, tvb(0, 0), req.name):set_generated()
  local check = check_of(req.code)
  t:add(f.reply_check, tvb(0, 0), check):set_generated()
  local text = "reply to " .. req.name .. " to " .. req.addr
  if n == 0 then
    local m = t:add(f.reply_missing, tvb(0, 0), true)
    m:add_proto_expert_info(e.no_reply)
    t:append_text(": none")
    pinfo.cols.info = text .. ": none"
    return
  end
  local j = judge(tvb, req)
  local from = j.echo
  if from > 0 then t:add(f.echo, tvb(0, from)) end
  if from == n then
    -- Only the echo came back: the device did not answer.
    local m = t:add(f.reply_missing, tvb(0, 0), true)
    m:add_proto_expert_info(e.no_reply)
    t:append_text(": echo only")
    pinfo.cols.info = text .. ": echo only"
    return
  end
  -- The reply's form, at the tail of the window.
  local need, form_from = j.need, j.form_from
  if j.check == 0 then
    text = text .. ": never accepted"
  elseif form_from < 0 then
    text = text .. ": too short"
  else
    local tail = tvb(form_from, need)
    local last_byte = tvb(n - 1, 1):uint()
    if j.check == 1 then
      t:add(f.reply_ack, tail)
      text = text .. string.format(": ack %02X", last_byte)
    elseif j.check == 2 then
      local v = tvb(n - 2, 1):uint()
      t:add(req.code == 1 and f.reply_status or f.reply_value, tvb(n - 2, 1))
      t:add(f.checksum, tvb(n - 1, 1))
      text = text .. string.format(req.code == 1 and ": status %02X" or ": %02X", v)
    elseif j.check == 3 then
      t:add(f.reply_value, tvb(n - 3, 1))
      t:add(f.reply_byte, tvb(n - 2, 1))
      t:add(f.reply_xor, tvb(n - 1, 1))
      text = text .. string.format(": value %d", tvb(n - 3, 1):uint())
    else
      local count = need - 1
      if count > 0 then t:add(f.reply_data, tvb(form_from, count)) end
      t:add(f.reply_xor, tvb(n - 1, 1))
      text = text .. string.format(count == 1 and ": %d byte" or ": %d bytes", count)
      if j.accepted and info.device_type then
        t:add(f.reply_type, tvb(form_from, 1))
        local dt = device_types[info.device_type]
        text = text .. string.format(", type %d%s", info.device_type,
                                     dt and (" (" .. dt .. ")") or "")
      end
    end
    if form_from > from then t:add(f.reply_other, tvb(from, form_from - from)) end
    local status = t:add(f.checksum_status, tvb(n - 1, 1), j.check_ok and 1 or 0)
    if not j.check_ok then
      status:add_proto_expert_info(e.bad_checksum)
      text = text .. " [bad checksum]"
    end
  end
  if j.check ~= 0 and form_from >= 0 and not j.length_ok then
    local l = t:add(f.reply_length_ok, tvb(from, n - from), false)
    l:add_proto_expert_info(e.wrong_length)
    text = text .. string.format(" [%d bytes after the echo, the reply has %d]", n - from, need)
  end
  local accepted = t:add(f.reply_accepted, tvb(0, 0), j.accepted and true or false)
  accepted:set_generated()
  if j.check == 0 or form_from < 0 then
    local status = t:add(f.checksum_status, tvb(0, 0), 0)
    status:add_proto_expert_info(e.bad_checksum)
  end
  t:append_text(": " .. text)
  pinfo.cols.info = text
end

-- First pass: remember the request each reply answers, the device types the type reads
-- returned, and which frames went out again.
local function learn(tvb, pinfo, outbound)
  local n = tvb:len()
  if outbound and n == 2 and tvb(0, 1):uint() == 0xFF and tvb(1, 1):uint() == 0xFF then
    return {kind = "answer"}
  end
  if outbound then
    local info = {kind = "request"}
    if n >= 4 then
      local addr = tvb(0, 1):uint()
      local code = tvb(2, 1):uint()
      local c = commands[code]
      local req = {
        frame = pinfo.number, addr = addr, code = code, hex = hex_of(tvb),
        name = c and c[1] or ("code " .. code), checksum = tvb(n - 1, 1):uint(),
        ts = pinfo.abs_ts, info = info,
      }
      if check_of(code) == 4 then req.count = tvb(3, 1):uint() end
      if code == 4 and n == 6 or code == 4 and n == 7 then
        local mem = n == 6 and tvb(4, 1):uint() or le(tvb, 4, 2)
        req.type_read = mem == type_byte_address and req.count == 1
      end
      info.device_type = types[addr]
      -- (A poll is never repeated as such: the next poll of the same device is a new one.)
      info.resend = code ~= 1 and last ~= nil and last.hex == req.hex and not last.answered
      last = req
    end
    return info
  end
  local info = {kind = "reply", request = last}
  if last then
    -- The capture's times are whole microseconds.
    local us = math.floor((pinfo.abs_ts - last.ts) * 1e6 + 0.5)
    info.delta = NSTime.new(math.floor(us / 1e6), (us % 1000000) * 1000)
    if not last.info.reply then last.info.reply = pinfo.number end
    -- Judged as the program judges it, so that a frame sent again is recognised.
    local j = judge(tvb, last)
    last.answered = j.accepted
    -- The type byte an accepted type read returns.
    if last.type_read and j.accepted then
      types[last.addr] = tvb(n - 2, 1):uint()
      info.device_type = types[last.addr]
    end
  end
  return info
end

function tm.dissector(tvb, pinfo, root)
  pinfo.cols.protocol = "TM"
  local outbound
  if pinfo.p2p_dir == P2P_DIR_SENT then
    outbound = true
  elseif pinfo.p2p_dir == P2P_DIR_RECV then
    outbound = false
  else
    -- No direction flag: a frame is what has a matching length byte and a good checksum.
    local n = tvb:len()
    outbound = n >= 4 and tvb(1, 1):uint() + 2 == n and xor_range(tvb, 0, n - 1) ==
                   tvb(n - 1, 1):uint()
  end
  local info = seen[pinfo.number]
  if not info then
    info = learn(tvb, pinfo, outbound)
    seen[pinfo.number] = info
  end
  if info.kind == "answer" then
    root:add(tm, tvb(), "Tuvik Mirtan bus, answer to a poll of bus address 0")
        :add(f.hostpoll_answer, tvb())
    pinfo.cols.info = "answer to the poll of bus address 0"
    pinfo.cols.src = "PC"
    pinfo.cols.dst = "0"
  elseif info.kind == "request" then
    dissect_request(tvb, pinfo, root, info)
  else
    dissect_reply(tvb, pinfo, root, info)
  end
  return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap_encaps.USER0, tm)
