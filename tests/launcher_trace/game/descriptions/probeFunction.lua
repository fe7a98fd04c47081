return function(round)
    return "probeFunction ran in round " .. tostring(round)
end
